/*
 * Scans the relay history files of this month and last month, each from the byte offset where the
 * previous look stopped. It returns WhatsApp non-delivery and no-account records of this computer
 * and user that were not told before. Told keys live in m_told and are appended, with their month,
 * to the told file, so they survive restarts. When that file did not exist at the first look,
 * everything found is recorded as told but not returned, and the file is created so the next start
 * is not a baseline.
 */
#include "notifier/history/DocumentTroubles.h"

#include "common/history/HistoryFiles.h"
#include "common/history/HistoryReader.h"
#include "notifier/history/SentMessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

// The names come sorted; a missing month folder gives an empty list.
QStringList relayFiles(const QString& installation, const QDate& month) {
    const QDir folder(installation + History::folder() + History::monthFolderName(month));
    QStringList files;
    for (const QString& name : folder.entryList({QStringLiteral("relay-*.jsonl")}, QDir::Files, QDir::Name))
        files.append(folder.filePath(name));
    return files;
}

} // namespace

DocumentTroubles::DocumentTroubles(QString installation, QString computer, QString user)
    : m_installation(std::move(installation))
    , m_computer(std::move(computer))
    , m_user(std::move(user)) {}

QString DocumentTroubles::toldFile() const {
    return m_installation + History::folder() + QStringLiteral("avisados-") +
           History::notifierOrigin(m_computer, m_user) + QStringLiteral(".txt");
}

QString DocumentTroubles::messageKey(const History::Record& record) {
    if (!record.id.isEmpty())
        return QStringLiteral("id:") + record.id;
    // Without an id, two records with the same hand-off file and number count as one message.
    return QStringLiteral("arquivo:") + record.arquivo + u'|' + record.destino;
}

QString DocumentTroubles::popupText(const History::Record& record) {
    const QString number = phoneText(record.destino);
    const QString click = QStringLiteral(u"\rClique aqui para ver o histórico!");
    if (record.evento == History::eventoSemWhatsApp)
        return QStringLiteral(u"Número sem WhatsApp: ") + number + click;
    return QStringLiteral(u"Documento não entregue pelo WhatsAPP a ") + number + click;
}

bool DocumentTroubles::isOurs(const History::Record& r) const {
    return r.canal == History::canalWhatsApp &&
           (r.evento == History::eventoNaoEntregue || r.evento == History::eventoSemWhatsApp) &&
           r.estacao.compare(m_computer, Qt::CaseInsensitive) == 0 &&
           r.usuario.compare(m_user, Qt::CaseInsensitive) == 0;
}

// Lines "<AAAA-MM> <key>"; only this month's and last month's files are read, so older keys are
// left out.
void DocumentTroubles::loadTold(const QDate& today) {
    m_loaded = true;
    QFile file(toldFile());
    if (!file.exists()) {
        m_baseline = true;
        return;
    }
    // A file that exists but cannot be opened leaves the told set empty without a baseline, so
    // every trouble found counts as new.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString oldest = History::monthFolderName(today.addMonths(-1));
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const qsizetype space = line.indexOf(u' ');
        // The month is compared as text, so "AAAA-MM" names sort in date order. Lines without a
        // month before a space are ignored.
        if (space > 0 && line.left(space) >= oldest)
            m_told.insert(line.mid(space + 1));
    }
}

void DocumentTroubles::keepTold(const QString& key, const QDate& month) {
    m_told.insert(key);
    const QByteArray line = (History::monthFolderName(month) + u' ' + key).toUtf8() + '\n';
    History::appendLine(toldFile(), line);
}

QList<History::Record> DocumentTroubles::look(const QDate& today) {
    if (!m_loaded)
        loadTold(today);
    QList<History::Record> troubles;
    const QDate thisMonth(today.year(), today.month(), 1);
    // Last month comes first, so the troubles come out oldest first across the month boundary.
    for (const QDate& month : {thisMonth.addMonths(-1), thisMonth}) {
        for (const QString& path : relayFiles(m_installation, month)) {
            const qint64 offset = m_offsets.value(path, 0);
            // A file whose size equals the stored offset has nothing new and is not read.
            if (QFileInfo(path).size() == offset)
                continue;
            const qint64 next = History::forEachLine(path, offset, [&](QByteArrayView line) {
                // This cheap text test skips most lines before any parsing; the record's event is
                // still checked by isOurs.
                if (!line.contains("nao-entregue") && !line.contains("sem-whatsapp"))
                    return;
                const auto record = History::fromLine(line);
                if (!record || !isOurs(*record))
                    return;
                const QString key = messageKey(*record);
                if (m_told.contains(key))
                    return;
                // The key is kept as told even during the baseline look, tagged with the month of
                // the file it came from.
                keepTold(key, month);
                if (!m_baseline)
                    troubles.append(*record);
            });
            // forEachLine returns the offset where reading stopped, so the next look resumes
            // there.
            m_offsets.insert(path, next);
        }
    }
    if (m_baseline) {
        m_baseline = false;
        // The file says from now on that this workstation has looked.
        if (!QFile::exists(toldFile()))
            History::appendLine(toldFile(), QByteArray());
    }
    return troubles;
}
