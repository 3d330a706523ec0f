#include "relay/app/FileIntake.h"

#include "common/platform/Clock.h"
#include "common/platform/IniFile.h"
#include "common/text/AnsiCodec.h"
#include "common/text/TextEncoding.h"
#include "common/text/TextRoutines.h"
#include "relay/app/FilaProcesso.h"
#include "relay/app/FileMove.h"
#include "relay/app/RelayEngine.h"
#include "relay/app/RelayLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <array>
#include <exception>

FileIntake::FileIntake(const QString& programFolder, RelayEngine& engine, FilaProcesso& fila, Clock& clock)
    : m_folder(programFolder)
    , m_pasta(programFolder + HandOff::handOffFolder())
    , m_enviados(programFolder + HandOff::sentFolder())
    , m_naoEnviados(programFolder + HandOff::notSentFolder())
    , m_engine(engine)
    , m_fila(fila)
    , m_clock(clock) {}

bool FileIntake::relayInstalled() const {
    return HandOff::relayInstalled(m_folder);
}

std::optional<FileIntake::Found> FileIntake::nextFile() const {
    std::array<QString, std::size(HandOff::intakeOrder)> first;
    QDirIterator it(m_pasta, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        const auto kind = HandOff::messageKindOf(name);
        if (!kind)
            continue;
        QString& best = first[static_cast<size_t>(*kind)];
        if (best.isEmpty() || name.compare(best, Qt::CaseInsensitive) < 0)
            best = name;
    }
    for (HandOff::MessageKind kind : HandOff::intakeOrder) {
        if (!first[static_cast<size_t>(kind)].isEmpty())
            return Found{kind, first[static_cast<size_t>(kind)]};
    }
    return std::nullopt;
}

FileIntake::ReadResult FileIntake::readMessageFile(const QString& path, QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            m_readFailures.remove(path);
            return ReadResult::Read;
        }
    }
    bytes.clear();
    const int failures = ++m_readFailures[path];
    qCWarning(lcRelay) << "cannot read" << path << file.errorString() << "try" << failures;
    if (failures < kReadTries)
        return ReadResult::Later;
    m_readFailures.remove(path);
    return ReadResult::GaveUp;
}

void FileIntake::ensureResultFolders() const {
    for (const QString& folder : {m_enviados, m_naoEnviados}) {
        if (!QDir().mkpath(folder))
            qCWarning(lcRelay) << "cannot create the result folder" << folder;
    }
}

void FileIntake::EnviarMensagemWhatsAPP(const QString& ArquivoNome, const QString& ArqIni,
                                        const QString& PastaEnvio, const QString& PastaNaoEnvio) {
    if (!relayInstalled())
        return;
    ensureResultFolders();
    QByteArray bytes;
    bool accepted = true;
    const ReadResult read = readMessageFile(ArqIni, bytes);
    switch (read) {
    case ReadResult::Later:
        return;
    case ReadResult::GaveUp:
        accepted = false;
        break;
    case ReadResult::Read: {
        const QString text = joinLinesCrLf(splitLines(decodeWithByteOrderMark(bytes).text));
        const QString destino = HandOff::letterDestination(ArquivoNome);
        try {
            if (!m_engine.Send(destino, text, QString())) {
                // Not taken by the page: the letter stays for a later tick.
                qCInfo(lcRelay) << "letter not taken, kept for later:" << ArquivoNome;
                return;
            }
            if (onSent)
                onSent();
        } catch (const std::exception& e) {
            accepted = false;
            qCInfo(lcRelay) << "letter refused:" << ArquivoNome << e.what();
        }
        break;
    }
    }
    if (read == ReadResult::Read && !stillHolds(ArqIni, bytes)) {
        qCInfo(lcRelay) << "a new letter came under the name of the one just sent, kept for later:"
                        << ArquivoNome;
        const QString& filedAs = accepted ? PastaEnvio : PastaNaoEnvio;
        fileWhatWasRead(bytes, filedAs, filedAs + u"-2");
        return;
    }
    if (!accepted) {
        // A refused letter of a name already filed as not sent gets the same "-2" second chance as a
        // sent one; without it the letter would be taken in again at every tick.
        if (!moveFileNoReplace(ArqIni, PastaNaoEnvio) && !moveFileNoReplace(ArqIni, PastaNaoEnvio + u"-2"))
            QFile::remove(ArqIni);
        return;
    }
    // Once the first move has succeeded, a file now under the hand-off name is a new letter.
    if (!moveFileNoReplace(ArqIni, PastaEnvio)) {
        moveFileNoReplace(ArqIni, PastaEnvio + u"-2");
        QFile::remove(ArqIni);
    }
}

QString FileIntake::documentText(const QString& mensagem) {
    QString text = mensagem;
    text.replace(u';', u'\n');
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text + u' ';
}

void FileIntake::EnviaArquivoWhats(const QString& ArquivoNome, const QString& ArqIni, const QString&,
                                   const QString&) {
    if (!relayInstalled())
        return;
    const QString resultName = HandOff::documentResultName(ArquivoNome);
    ensureResultFolders();

    QByteArray bytes;
    switch (readMessageFile(ArqIni, bytes)) {
    case ReadResult::Later:
        return;
    case ReadResult::GaveUp:
        fileDocument(ArqIni, m_naoEnviados + resultName);
        return;
    case ReadResult::Read:
        break;
    }
    const DecodedText decoded = decodeWithByteOrderMark(bytes);
    const QStringList lines = splitLines(decoded.text);
    const QString section = HandOff::documentSection.toString();
    const QString pdf = trimBlanks(IniFile::valueIn(lines, section, HandOff::keyArquivoPDF.toString()));
    const QString xml = trimBlanks(IniFile::valueIn(lines, section, HandOff::keyArquivoXML.toString()));
    const QString numero =
        FormataTelefone(IniFile::valueIn(lines, section, HandOff::keyNumeroDestino.toString()));
    QString mensagem = IniFile::valueIn(lines, section, HandOff::keyMensagem.toString());
    // Without a mark the ERP may have written UTF-8 or ANSI; a file that is valid UTF-8 throughout
    // is taken as UTF-8.
    if (decoded.encoding == TextEncoding::Ansi && isValidUtf8(bytes))
        mensagem = QString::fromUtf8(Ansi::encode(mensagem));

    bool accepted = true;
    try {
        if (!m_engine.Send(numero, documentText(mensagem), QString())) {
            // Not taken by the page: nothing is queued, and the file stays for a later tick.
            qCInfo(lcRelay) << "document not taken, kept for later:" << ArquivoNome;
            return;
        }
        if (onSent)
            onSent();
    } catch (const std::exception& e) {
        accepted = false;
        qCInfo(lcRelay) << "document refused:" << ArquivoNome << e.what();
    }

    int queued = 0;
    if (accepted && !numero.isEmpty()) {
        // The rows of one document are committed together before its file leaves the hand-off
        // folder: a kill in between takes the file in again rather than losing an attachment.
        const bool inTransaction = m_fila.transaction();
        const QDateTime now = m_clock.now();
        const std::pair<QString, QString> attachments[] = {{xml, QStringLiteral("erroxml.txt")},
                                                           {pdf, QStringLiteral("errodf.txt")}};
        for (const auto& [path, errorFile] : attachments) {
            if (path.isEmpty() || !QFileInfo(path).isFile())
                continue;
            QString error;
            if (m_fila.insert(numero, path, now, &error))
                ++queued;
            else
                writeErrorFile(errorFile, error);
        }
        QString error;
        if (inTransaction && !m_fila.commit(&error)) {
            writeErrorFile(QStringLiteral("errodf.txt"), error);
            queued = 0;
        }
    }
    const bool sent = accepted && (queued > 0 || (xml.isEmpty() && pdf.isEmpty()));
    const QString filedAs = (sent ? m_enviados : m_naoEnviados) + resultName;
    if (stillHolds(ArqIni, bytes)) {
        fileDocument(ArqIni, filedAs);
    } else {
        qCInfo(lcRelay) << "a new document came under the name of the one just sent, kept for later:"
                        << ArquivoNome;
        QFile::remove(filedAs);
        fileWhatWasRead(bytes, filedAs, QString());
    }
    m_clock.wait(300);
}

void FileIntake::fileDocument(const QString& from, const QString& to) {
    QFile::remove(to);
    if (!moveFileNoReplace(from, to)) {
        QFile::remove(to);
        moveFileNoReplace(from, to);
    }
    QFile::remove(from);
}

bool FileIntake::stillHolds(const QString& path, const QByteArray& read) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != read.size())
        return false;
    return file.readAll() == read;
}

void FileIntake::fileWhatWasRead(const QByteArray& read, const QString& to, const QString& secondChoice) {
    // Written under a temporary name beside the result first, so that a reader of the result folder
    // never sees half a message.
    QTemporaryFile file(to + QStringLiteral(".XXXXXX.tmp"));
    if (!file.open() || file.write(read) != read.size() || !file.flush()) {
        qCWarning(lcRelay) << "cannot file the message that was read as" << to << file.errorString();
        return;
    }
    file.close();
    if (moveFileNoReplace(file.fileName(), to) ||
        (!secondChoice.isEmpty() && moveFileNoReplace(file.fileName(), secondChoice)))
        file.setAutoRemove(false);
}

void FileIntake::writeErrorFile(const QString& name, const QString& text) const {
    qCWarning(lcRelay) << "attachment not queued:" << text;
    // The folder is not ours to create; without it the error stays in the log only.
    QString error;
    if (!HandOff::writeFileAtomically(m_errorFolder + name, Ansi::encode(text), &error))
        qCWarning(lcRelay) << "error file not written:" << m_errorFolder + name << error;
}
