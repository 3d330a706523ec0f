/*
 * Fixes the folders and file names through which message files are handed off, tells a file's kind
 * from its name, and builds the names under which results are filed. messageKindOf tries
 * matchesMask with each kind's mask in intake order, so the first mask that matches decides. Both
 * result names are built from documentStem and documentAddressee, which cut a document file name
 * at fixed positions. writeFileAtomically writes under a name from temporaryNameFor and then
 * renames the file into place, so a reader scanning with the masks never picks up a half-written
 * file.
 */
#include "common/text/HandOffFiles.h"

#include "common/text/TextRoutines.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace HandOff {

QString handOffFolder() {
    return QStringLiteral("EnvioWhats/");
}
QString sentFolder() {
    return QStringLiteral("EnvioWhats/Enviados/");
}
QString notSentFolder() {
    return QStringLiteral("EnvioWhats/NaoEnviados/");
}
QString lettersFolder() {
    return QStringLiteral("Cartas/WhatsAPP/");
}

QString relayMarkerFile() {
    return QStringLiteral("libcef.dll");
}
bool relayInstalled(const QString& programFolder) {
    return QFile::exists(programFolder + relayMarkerFile());
}

QString searchMask(MessageKind kind) {
    switch (kind) {
    case MessageKind::BirthdayLetter:
        return QStringLiteral("ANIVER*.ini");
    case MessageKind::ReceivablesLetter:
        return QStringLiteral("CONTAS*.ini");
    case MessageKind::Document:
        return QStringLiteral("ArquivoEnvio*.ini");
    }
    return {};
}

// Trace "*.ini" against "a.b.ini". Matching fails at "." against "a" and again at "i" against "b".
// Each failure restarts the mask just after the "*", one name character further on, until ".ini"
// lines up with the last four characters. Because of case folding, "aniver1.INI" matches
// "ANIVER*.ini".
bool matchesMask(QStringView name, QStringView mask) {
    // Greedy wildcard match with one backtrack point, enough for "*" and "?".
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == u'?' || QChar::toCaseFolded(mask[m].unicode()) ==
                                                              QChar::toCaseFolded(name[n].unicode()))) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name, so "ANIVER*" matches "ANIVER".
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

std::optional<MessageKind> messageKindOf(QStringView fileName) {
    for (MessageKind kind : intakeOrder) {
        if (matchesMask(fileName, searchMask(kind)))
            return kind;
    }
    return std::nullopt;
}

QString letterFileName(MessageKind kind, QStringView phone) {
    const QString prefix =
        kind == MessageKind::ReceivablesLetter ? QStringLiteral("CONTAS") : QStringLiteral("ANIVER");
    return prefix + FormataTelefone(phone) + u".ini";
}

QString letterDestination(QStringView fileName) {
    return fileName.mid(6, 10).toString();
}

QStringList documentFileLines(const DocumentMessage& message) {
    return {u'[' + documentSection.toString() + u']',
            keyNumeroDestino.toString() + u'=' + message.numeroDestino,
            keyMensagem.toString() + u'=' + message.mensagem,
            keyArquivoXML.toString() + u'=' + message.arquivoXML,
            keyArquivoPDF.toString() + u'=' + message.arquivoPDF};
}

namespace {

QStringView documentStem(QStringView fileName) {
    // Drops the last four characters, the ".ini", without checking them. A name shorter than four
    // characters gives an empty stem.
    return fileName.left(qMax<qsizetype>(0, fileName.size() - 4));
}

QStringView documentAddressee(QStringView fileName) {
    // The search for "_" starts after the first thirteen characters, so an underscore among them
    // does not count. With only one "_" after them, the part is empty.
    if (fileName.size() <= 13)
        return {};
    const QStringView tail = fileName.mid(13);
    const qsizetype first = tail.indexOf(u'_');
    const qsizetype second = first < 0 ? -1 : tail.indexOf(u'_', first + 1);
    return second >= 0 ? tail.left(second) : QStringView();
}

} // namespace

QString documentResultName(QStringView fileName) {
    return documentStem(fileName).toString() + u'.' + documentAddressee(fileName).toString();
}

QString attachmentResultName(QStringView documentFileName, QStringView attachmentPath) {
    // Either kind of slash ends a folder. With neither, the index is -1 and mid(0) keeps the whole
    // path.
    const qsizetype slash = std::max(attachmentPath.lastIndexOf(u'/'), attachmentPath.lastIndexOf(u'\\'));
    return documentStem(documentFileName).toString() + u" anexo " + attachmentPath.mid(slash + 1).toString() +
           u'.' + documentAddressee(documentFileName).toString();
}

QString temporaryNameFor(QStringView finalName) {
    // The salt is a random 32-bit value written in base 36, up to seven characters long, so two
    // writers of the same final name rarely pick the same temporary name.
    const quint32 salt = QRandomGenerator::global()->generate();
    return u'~' + finalName.toString() + u'.' + QString::number(salt, 36) + u".tmp";
}

namespace {

std::filesystem::path fsPath(const QString& path) {
    // Converting through UTF-16 keeps names beyond ASCII intact for std::filesystem.
    return std::filesystem::path(path.toStdU16String());
}

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath() + u'/';
    QFile file;
    // NewOnly never opens someone else's file; a clash of random names just tries another one.
    for (int attempt = 0; attempt < 8 && !file.isOpen(); ++attempt) {
        file.setFileName(folder + temporaryNameFor(target.fileName()));
        // If the open fails and the name does not exist, this is a real error rather than a clash,
        // and the function stops at once. If the name exists, it is retried with a fresh salt, up
        // to eight times in all.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !file.exists()) {
            setError(error, file.errorString());
            return false;
        }
    }
    if (!file.isOpen()) {
        setError(error, file.errorString());
        return false;
    }
    // A short write or a failed flush counts as a failure. Either way the file is closed before
    // the rename, and on failure the temporary file is removed.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        setError(error, file.errorString());
        file.remove();
        return false;
    }
    // Rename replaces an existing file of the final name in one step, on Windows as well.
    std::error_code ec;
    std::filesystem::rename(fsPath(file.fileName()), fsPath(target.absoluteFilePath()), ec);
    if (ec) {
        setError(error, QString::fromStdString(ec.message()));
        file.remove();
        return false;
    }
    return true;
}

} // namespace HandOff
