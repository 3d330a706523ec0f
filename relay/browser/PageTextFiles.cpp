#include "relay/browser/PageTextFiles.h"

#include "relay/devtools/DevToolsConnection.h"
#include "relay/devtools/DevToolsSession.h"
#include "relay/engine/EngineLog.h"
#include "relay/engine/PageText.h"
#include "relay/engine/TCEFConfig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>

PageTextFiles::PageTextFiles(const QString& folder)
    : m_parent(folder) {}

PageTextFiles::~PageTextFiles() {
    *m_self = nullptr;
}

QString PageTextFiles::write(const QString& key, QStringView text) {
    if (m_parent.isEmpty())
        return {};
    if (!m_folder || !m_folder->isValid())
        m_folder =
            std::make_unique<QTemporaryDir>(QDir(m_parent).filePath(TCEFConfig::tempEntryName(u"pagina"_qs)));
    if (!m_folder->isValid())
        return {};
    const QString path = m_folder->filePath(key);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return {};
    // Line by line, so that a text without line breaks (the usual base64) is converted in one go.
    bool written = true;
    for (qsizetype from = 0; written && from < text.size();) {
        qsizetype end = from;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        if (end > from) {
            const QByteArray bytes = text.sliced(from, end - from).toUtf8();
            written = file.write(bytes) == bytes.size();
        }
        from = end + 1;
    }
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(path);
        return {};
    }
    return path;
}

void PageTextFiles::remove(const QString& key) {
    if (m_waiting.remove(key) && m_folder)
        QFile::remove(m_folder->filePath(key));
}

bool PageTextFiles::pass(DevToolsSession& page, const QString& key, QStringView text) {
    const QString path = write(key, text);
    if (path.isEmpty())
        return false;
    m_waiting.insert(key);
    // The calls run in the page in the order they are made, so the command that takes the text,
    // made after this, finds the input there and waits for its file. Replies go to the connection,
    // which outlives neither the browser nor this object's reach: both are checked on each reply.
    const QPointer<DevToolsConnection> connection = page.connection();
    const QString session = page.sessionId();
    const std::weak_ptr<PageTextFiles*> self = m_self;
    const auto done = [self, key] {
        if (const auto alive = self.lock(); alive && *alive)
            (*alive)->remove(key);
    };
    const auto setFile = [connection, session, path, key, done](const DevToolsReply& made) {
        const QString input = made.result.value(u"result").toObject().value(u"objectId").toString();
        if (!connection || input.isEmpty()) {
            // The page went away, or did not make the input: the command's text will not come.
            return done();
        }
        connection->call(
            u"DOM.setFileInputFiles"_qs,
            QJsonObject{{u"files"_qs, QJsonArray{path}}, {u"objectId"_qs, input}}, session,
            [connection, session, input, key, done](const DevToolsReply& set) {
                if (!connection)
                    return done();
                connection->call(u"Runtime.releaseObject"_qs, QJsonObject{{u"objectId"_qs, input}}, session);
                if (!set.ok()) {
                    qCWarning(lcEngine)
                        << "the page was not given the file of text" << key << ":" << set.errorMessage;
                    connection->call(
                        u"Runtime.evaluate"_qs,
                        QJsonObject{{u"expression"_qs, PageText::fileFailed(key)}, {u"silent"_qs, true}},
                        session);
                }
                connection->call(
                    u"Runtime.evaluate"_qs,
                    QJsonObject{{u"expression"_qs, PageText::fileDone(key)},
                                {u"awaitPromise"_qs, true},
                                {u"returnByValue"_qs, true},
                                {u"silent"_qs, true}},
                    session, [done](const DevToolsReply&) { done(); }, 0);
            },
            0);
    };
    page.call(u"Runtime.evaluate"_qs,
              QJsonObject{{u"expression"_qs, PageText::fileInput(key)}, {u"silent"_qs, true}}, setFile, 0);
    return true;
}
