/*
 * Drives one message file from the hand-off folder into the sent or the not-sent result folder.
 * nextFile picks the next file from the folder listing, the attempt records and the held and
 * released sets. EnviarMensagemWhatsAPP for letters and EnviaArquivoWhats for documents read the
 * file, route its number through routeFor and call the engine's Send. An immediate answer goes
 * straight to answered; a pending one is kept in m_awaiting, which nextFile skips, until
 * settleLateAnswers finds it settled. answered forgets the attempts and files the message,
 * queueing a document's attachments in FilaProcesso first, while notTaken counts an attempt and
 * files as not sent only once the record gives up.
 */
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
#include "relay/app/SendAttempts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <exception>

FileIntake::FileIntake(const QString& programFolder, RelayEngine& engine, FilaProcesso& fila,
                       SendAttempts& attempts, Clock& clock)
    : m_folder(programFolder)
    , m_pasta(programFolder + HandOff::handOffFolder())
    , m_enviados(programFolder + HandOff::sentFolder())
    , m_naoEnviados(programFolder + HandOff::notSentFolder())
    , m_engine(engine)
    , m_fila(fila)
    , m_attempts(attempts)
    , m_clock(clock) {}

bool FileIntake::relayInstalled() const {
    return HandOff::relayInstalled(m_folder);
}

bool FileIntake::awaiting(const QString& name) const {
    // A linear scan over the messages whose page answer is still pending.
    return std::any_of(m_awaiting.cbegin(), m_awaiting.cend(),
                       [&name](const Awaiting& a) { return a.message.name == name; });
}

std::optional<FileIntake::Found> FileIntake::nextFile() {
    struct Candidate {
        HandOff::MessageKind kind;
        QString name;
        std::optional<SendAttempts::Record> record;
        bool released = false;
    };
    // Order: released first, then untried before tried, then the earliest last attempt, then kind,
    // then name with case ignored; tried files last attempted at 10:00 and 10:05 go in that order.
    const auto before = [](const Candidate& a, const Candidate& b) {
        // A message whose account just came in goes on at once, as if its intake had waited.
        if (a.released != b.released)
            return a.released;
        if (a.record.has_value() != b.record.has_value())
            return !a.record.has_value();
        // This point is reached only when both have a record or both lack one, so testing a.record
        // alone is enough before reading b.record.
        if (a.record && a.record->ultima != b.record->ultima)
            return a.record->ultima < b.record->ultima;
        if (a.kind != b.kind)
            return static_cast<int>(a.kind) < static_cast<int>(b.kind);
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    };
    // A snapshot, so forgetting records further down does not disturb this iteration.
    const QHash<QString, SendAttempts::Record> records = m_attempts.files();
    const QDateTime now = m_clock.now();
    QSet<QString> present;
    std::optional<Candidate> best;
    // Hidden and system files are listed too; only names that messageKindOf recognises take part.
    QDirIterator it(m_pasta, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        const auto kind = HandOff::messageKindOf(name);
        if (!kind)
            continue;
        // Recorded before any skip, so awaited and held files keep their held and released state
        // in the cleanup below.
        present.insert(name);
        if (awaiting(name))
            continue;
        if (const auto held = m_heldUntil.constFind(name); held != m_heldUntil.cend()) {
            if (now < *held)
                continue;
            // An expired hold is dropped and the file competes again in this same pass.
            m_heldUntil.erase(held);
        }
        Candidate candidate{*kind, name, std::nullopt, m_released.contains(name)};
        if (const auto record = records.constFind(name); record != records.cend()) {
            // A tried file whose pause has not passed is left out entirely.
            if (!record->due(now))
                continue;
            candidate.record = *record;
        }
        // A single pass keeps only the best candidate, without sorting.
        if (!best || before(candidate, *best))
            best = std::move(candidate);
    }
    // The counts of messages that someone took out of the hand-off folder.
    for (auto record = records.cbegin(); record != records.cend(); ++record) {
        // Records whose file no longer lies in the folder are dropped, so a later file of that
        // name starts untried.
        if (!present.contains(record.key()))
            m_attempts.forget(SendAttempts::fileKey(record.key()));
    }
    m_released.intersect(present);
    // Held and released entries for vanished files are dropped as well.
    m_heldUntil.removeIf([&present](const auto& held) { return !present.contains(held.key()); });
    if (!best)
        return std::nullopt;
    // Being picked uses up the release, so a released file jumps ahead only once.
    m_released.remove(best->name);
    return Found{best->kind, best->name};
}

// Failures are counted per path across calls and a good read resets the count; with kReadTries at
// 3, the first two failures give Later and the third gives GaveUp and clears the count.
FileIntake::ReadResult FileIntake::readMessageFile(const QString& path, QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        // A read that ends in an error counts as a failure, and the partial bytes are cleared.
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
    // mkpath also succeeds when the folder already exists.
    for (const QString& folder : {m_enviados, m_naoEnviados}) {
        if (!QDir().mkpath(folder))
            qCWarning(lcRelay) << "cannot create the result folder" << folder;
    }
}

void FileIntake::EnviarMensagemWhatsAPP(const QString& ArquivoNome, const QString& ArqIni,
                                        const QString& PastaEnvio, const QString& PastaNaoEnvio) {
    // When the relay is not installed nothing is done, and the file stays in the hand-off folder.
    if (!relayInstalled())
        return;
    ensureResultFolders();
    Message message;
    message.kind = HandOff::messageKindOf(ArquivoNome).value_or(HandOff::MessageKind::BirthdayLetter);
    message.name = ArquivoNome;
    message.path = ArqIni;
    message.sentPath = PastaEnvio;
    message.notSentPath = PastaNaoEnvio;
    switch (readMessageFile(ArqIni, message.bytes)) {
    case ReadResult::Later:
        return;
    case ReadResult::GaveUp:
        // With read false, fileLetter moves the file as it is, without comparing its content.
        message.read = false;
        fileLetter(message, false);
        notSent(message, QStringLiteral("o arquivo não pôde ser lido"));
        return;
    case ReadResult::Read:
        break;
    }
    message.numero = HandOff::letterDestination(ArquivoNome);
    // The refusal is asked before the content is decoded, and only when a callback is set.
    if (letterRefusal) {
        if (const QString motivo = letterRefusal(ArquivoNome, message.numero); !motivo.isEmpty()) {
            refuseLetter(message, motivo);
            return;
        }
    }
    // Decoded according to its byte order mark, then rejoined with CR LF line endings.
    message.text = joinLinesCrLf(splitLines(decodeWithByteOrderMark(message.bytes).text));
    // On false the message was either held for its account, staying in the folder, or already
    // filed without an account.
    if (!routed(message))
        return;
    SendAnswer answer;
    try {
        answer = m_engine.Send(message.to, message.text, QString());
    } catch (const std::exception& e) {
        qCInfo(lcRelay) << "letter refused:" << ArquivoNome << e.what();
        fileLetter(message, false);
        notSent(message, QString::fromUtf8(e.what()));
        return;
    }
    if (answer.pending()) {
        qCInfo(lcRelay) << "letter awaits the page's answer:" << ArquivoNome;
        // The whole message, bytes included, is kept; its file stays in the hand-off folder until
        // the answer settles.
        m_awaiting.append({message, answer});
        return;
    }
    answered(message, *answer.outcome());
}

void FileIntake::settleLateAnswers() {
    for (qsizetype i = 0; i < m_awaiting.size();) {
        // The index advances only past pending entries, because takeAt shifts the rest down.
        if (m_awaiting[i].answer.pending()) {
            ++i;
            continue;
        }
        const Awaiting late = m_awaiting.takeAt(i);
        qCInfo(lcRelay) << "late answer for" << late.message.name;
        answered(late.message, *late.answer.outcome());
    }
}

void FileIntake::answered(const Message& message, PageOutcome outcome) {
    if (outcome != PageOutcome::Taken) {
        notTaken(message, outcome);
        return;
    }
    // The attempt record is dropped on success, so a later file of the same name starts untried.
    m_attempts.forget(SendAttempts::fileKey(message.name));
    if (onSent)
        onSent();
    if (onTaken)
        onTaken(outgoingOf(message), message.to, message.text);
    if (message.kind == HandOff::MessageKind::Document)
        queueAndFile(message, true);
    else
        fileLetter(message, true);
}

void FileIntake::notTaken(const Message& message, PageOutcome outcome) {
    // Any outcome other than Refused is reported as not received.
    const QString motivo = outcome == PageOutcome::Refused
                               ? QStringLiteral("o WhatsApp Web recusou a mensagem")
                               : QStringLiteral("o WhatsApp Web não recebeu a mensagem");
    const QString key = SendAttempts::fileKey(message.name);
    // The attempt is noted with the SHA-1 of the bytes read, the time, and the connected session
    // or 0.
    const SendAttempts::Record record = m_attempts.note(
        key, QString::fromLatin1(QCryptographicHash::hash(message.bytes, QCryptographicHash::Sha1).toHex()),
        m_clock.now(), connectedSession ? connectedSession() : 0, motivo);
    // While the record has not given up, the file stays in the hand-off folder and nextFile offers
    // it again after its pause.
    if (!record.givesUp()) {
        qCInfo(lcRelay) << "not taken, tried again later:" << message.name << "attempt" << record.tentativas;
        return;
    }
    qCWarning(lcRelay) << "given up after" << record.tentativas << "attempts:" << message.name;
    m_attempts.forget(key);
    const QString filedAs = message.kind == HandOff::MessageKind::Document
                                ? fileDocumentRead(message, message.notSentPath)
                                : fileLetter(message, false);
    notSent(message, motivo);
    // fileLetter returns empty when it deleted the letter, and then no error file is written;
    // fileDocumentRead always returns a name.
    if (filedAs.isEmpty())
        return;
    const QString format = QStringLiteral("dd/MM/yyyy HH:mm:ss");
    // Written in ANSI, e.g. the reason, then 3 attempts, then the first and the last attempt times
    // in dd/MM/yyyy HH:mm:ss.
    const QString text = QStringLiteral("Mensagem não enviada: %1 em %2 tentativas, de %3 a %4.\r\n")
                             .arg(motivo)
                             .arg(record.tentativas)
                             .arg(record.primeira.toString(format), record.ultima.toString(format));
    QString error;
    if (!HandOff::writeFileAtomically(errorFileFor(filedAs), Ansi::encode(text), &error))
        qCWarning(lcRelay) << "error file not written beside" << filedAs << error;
}

void FileIntake::refuseLetter(const Message& message, const QString& motivo) {
    qCInfo(lcRelay) << "letter not sent:" << message.name << motivo;
    m_attempts.forget(SendAttempts::fileKey(message.name));
    const QString filedAs = fileLetter(message, false);
    QString error;
    if (!filedAs.isEmpty() &&
        !HandOff::writeFileAtomically(errorFileFor(filedAs), Ansi::encode(QString(motivo + u"\r\n")), &error))
        qCWarning(lcRelay) << "error file not written beside" << filedAs << error;
}

QString FileIntake::fileLetter(const Message& message, bool sent) {
    const QString& to = sent ? message.sentPath : message.notSentPath;
    // An unread letter is moved without this check.
    if (message.read && !stillHolds(message.path, message.bytes)) {
        qCInfo(lcRelay) << "a new letter came under the name of the one just handled, kept for later:"
                        << message.name;
        // The content changed meanwhile: the bytes that were read are filed, and the new file
        // stays for a later intake.
        return fileWhatWasRead(message.bytes, to, to + u"-2");
    }
    // A second letter of a name already filed gets "-2"; once a move has succeeded, a file now under
    // the hand-off name is a new letter and stays.
    if (move(message.path, to))
        return to;
    if (move(message.path, to + u"-2"))
        return to + u"-2";
    // Both moves failed: the hand-off file is deleted so it is not taken again.
    QFile::remove(message.path);
    return {};
}

// Order matters: ';' becomes LF, CR LF and lone CR become LF, then every LF becomes CR LF;
// "a;b\r\nc" gives "a\r\nb\r\nc" followed by a blank.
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
    // Both result paths come from the result name, in place of the PastaEnvio and PastaNaoEnvio
    // arguments.
    const QString resultName = HandOff::documentResultName(ArquivoNome);
    ensureResultFolders();
    Message message;
    message.kind = HandOff::MessageKind::Document;
    message.name = ArquivoNome;
    message.path = ArqIni;
    message.sentPath = m_enviados + resultName;
    message.notSentPath = m_naoEnviados + resultName;
    switch (readMessageFile(ArqIni, message.bytes)) {
    case ReadResult::Later:
        return;
    case ReadResult::GaveUp:
        // A document that could not be read is moved as it is, without a content check.
        fileDocument(ArqIni, message.notSentPath);
        notSent(message, QStringLiteral("o arquivo não pôde ser lido"));
        return;
    case ReadResult::Read:
        break;
    }
    const DecodedText decoded = decodeWithByteOrderMark(message.bytes);
    const QStringList lines = splitLines(decoded.text);
    const QString section = HandOff::documentSection.toString();
    message.pdf = trimBlanks(IniFile::valueIn(lines, section, HandOff::keyArquivoPDF.toString()));
    message.xml = trimBlanks(IniFile::valueIn(lines, section, HandOff::keyArquivoXML.toString()));
    message.numero = FormataTelefone(IniFile::valueIn(lines, section, HandOff::keyNumeroDestino.toString()));
    QString mensagem = IniFile::valueIn(lines, section, HandOff::keyMensagem.toString());
    // Without a mark the ERP may have written UTF-8 or ANSI; a file that is valid UTF-8 throughout
    // is taken as UTF-8.
    if (decoded.encoding == TextEncoding::Ansi && isValidUtf8(message.bytes))
        mensagem = QString::fromUtf8(Ansi::encode(mensagem));

    message.text = documentText(mensagem);
    if (!routed(message))
        return;
    SendAnswer answer;
    try {
        answer = m_engine.Send(message.to, message.text, QString());
    } catch (const std::exception& e) {
        qCInfo(lcRelay) << "document refused:" << ArquivoNome << e.what();
        // With accepted false nothing is queued, and the document is filed as not sent.
        queueAndFile(message, false);
        notSent(message, QString::fromUtf8(e.what()));
        // The short wait follows a document that was answered or refused, but not one that is
        // pending or held.
        m_clock.wait(300);
        return;
    }
    if (answer.pending()) {
        qCInfo(lcRelay) << "document awaits the page's answer:" << ArquivoNome;
        m_awaiting.append({message, answer});
        return;
    }
    answered(message, *answer.outcome());
    m_clock.wait(300);
}

void FileIntake::queueAndFile(const Message& message, bool accepted) {
    int queued = 0;
    // Attachments are queued only for an accepted text with a destination number.
    if (accepted && !message.numero.isEmpty()) {
        // The rows of one document are committed together before its file leaves the hand-off
        // folder: a kill in between takes the file in again rather than losing an attachment.
        const bool inTransaction = m_fila.transaction();
        const QDateTime now = m_clock.now();
        const struct {
            const QString& path;
            QString errorFile;
            QStringView tipo;
        } attachments[] = {{message.xml, QStringLiteral("erroxml.txt"), u"XML"},
                           {message.pdf, QStringLiteral("errodf.txt"), u"PDF"}};
        for (const auto& [path, errorFile, tipo] : attachments) {
            // An attachment that is not named, or is not an existing file, is skipped without an
            // error file.
            if (path.isEmpty() || !QFileInfo(path).isFile())
                continue;
            QString error;
            qint64 id = 0;
            if (m_fila.insert(message.numero, path, now, &error, &id)) {
                ++queued;
                if (onQueued)
                    onQueued(id, message.name, tipo);
            } else {
                writeErrorFile(errorFile, error);
            }
        }
        QString error;
        if (inTransaction && !m_fila.commit(&error)) {
            writeErrorFile(QStringLiteral("errodf.txt"), error);
            // When the commit fails nothing counts as queued, so the document is filed as not
            // sent; onQueued has already been called for those rows.
            queued = 0;
        }
    }
    // E.g. a PDF is named but missing and no XML is named: nothing is queued and pdf is not empty,
    // so the document goes to not sent with the attachments reason.
    const bool sent = accepted && (queued > 0 || (message.xml.isEmpty() && message.pdf.isEmpty()));
    fileDocumentRead(message, sent ? message.sentPath : message.notSentPath);
    if (accepted && !sent)
        notSent(message, QStringLiteral("os anexos não foram encontrados"));
}

void FileIntake::releaseHeld() {
    // Every held name becomes released, whatever its hold time, and nextFile then places these
    // names first.
    for (auto it = m_heldUntil.cbegin(); it != m_heldUntil.cend(); ++it)
        m_released.insert(it.key());
    m_heldUntil.clear();
}

FileIntake::Outgoing FileIntake::outgoingOf(const Message& message) {
    return {message.kind, message.name, message.numero, message.xml, message.pdf};
}

bool FileIntake::routed(Message& message) {
    if (!routeFor) {
        // Without routeFor the text goes to the number exactly as it was given.
        message.to = message.numero;
        return true;
    }
    const AccountChecks::Route route = routeFor(message.numero);
    switch (route.kind) {
    case AccountChecks::Route::Kind::Send:
        message.to = route.id;
        return true;
    case AccountChecks::Route::Kind::Wait:
        qCInfo(lcRelay) << "waits for the account of its number:" << message.name;
        // nextFile skips this name until `until` has passed, or until releaseHeld releases it.
        m_heldUntil.insert(message.name, route.until);
        return false;
    case AccountChecks::Route::Kind::NoAccount:
        fileWithoutAccount(message);
        return false;
    }
    return false;
}

// Filed as not sent at once: no attempt would reach anybody.
void FileIntake::fileWithoutAccount(const Message& message) {
    qCInfo(lcRelay) << "no WhatsApp account for" << message.numero << ":" << message.name;
    // Filed at once, without counting an attempt, since no retry would reach an account.
    m_attempts.forget(SendAttempts::fileKey(message.name));
    const QString filedAs = message.kind == HandOff::MessageKind::Document
                                ? fileDocumentRead(message, message.notSentPath)
                                : fileLetter(message, false);
    if (onNoAccount)
        onNoAccount(outgoingOf(message));
    if (filedAs.isEmpty())
        return;
    QString error;
    if (!HandOff::writeFileAtomically(errorFileFor(filedAs),
                                      Ansi::encode(QString(noAccountText(message.numero) + u"\r\n")), &error))
        qCWarning(lcRelay) << "error file not written beside" << filedAs << error;
}

void FileIntake::notSent(const Message& message, const QString& motivo) const {
    if (onNotSent)
        onNotSent(outgoingOf(message), motivo);
}

QString FileIntake::fileDocumentRead(const Message& message, const QString& to) {
    // If the file is unchanged it is moved; otherwise the result name is cleared and the bytes
    // read are written there, while the new file stays.
    if (stillHolds(message.path, message.bytes)) {
        fileDocument(message.path, to);
    } else {
        qCInfo(lcRelay) << "a new document came under the name of the one just handled, kept for later:"
                        << message.name;
        // Cleared because fileWhatWasRead never writes over an existing file.
        QFile::remove(to);
        fileWhatWasRead(message.bytes, to, QString());
    }
    // `to` is returned even when filing under it failed.
    return to;
}

void FileIntake::fileDocument(const QString& from, const QString& to) {
    // Cleared first because moveFileNoReplace never overwrites; the second try clears again in
    // case something took the name in between.
    QFile::remove(to);
    // Once a move has succeeded, a file now under the hand-off name is a new document and stays.
    if (move(from, to))
        return;
    QFile::remove(to);
    if (!move(from, to))
        QFile::remove(from);
}

bool FileIntake::move(const QString& from, const QString& to) {
    if (!moveFileNoReplace(from, to))
        return false;
    // onFiled is called only for moves, not for deletions or for files written by fileWhatWasRead.
    if (onFiled)
        onFiled(from);
    return true;
}

bool FileIntake::stillHolds(const QString& path, const QByteArray& read) {
    QFile file(path);
    // Sizes are compared before reading; a file that cannot be opened counts as changed.
    if (!file.open(QIODevice::ReadOnly) || file.size() != read.size())
        return false;
    return file.readAll() == read;
}

QString FileIntake::fileWhatWasRead(const QByteArray& read, const QString& to, const QString& secondChoice) {
    // Written under a temporary name beside the result first, so that a reader of the result folder
    // never sees half a message.
    QTemporaryFile file(to + QStringLiteral(".XXXXXX.tmp"));
    if (!file.open() || file.write(read) != read.size() || !file.flush()) {
        qCWarning(lcRelay) << "cannot file the message that was read as" << to << file.errorString();
        return {};
    }
    file.close();
    for (const QString& name : {to, secondChoice}) {
        if (!name.isEmpty() && moveFileNoReplace(file.fileName(), name)) {
            // Auto-removal is turned off only after a successful rename; otherwise the temporary
            // file is deleted when `file` goes out of scope.
            file.setAutoRemove(false);
            return name;
        }
    }
    return {};
}

void FileIntake::writeErrorFile(const QString& name, const QString& text) const {
    qCWarning(lcRelay) << "attachment not queued:" << text;
    // The folder is not ours to create; without it the error stays in the log only.
    QString error;
    // Written to the error folder followed by the file name, "/logs/" by default, in ANSI.
    if (!HandOff::writeFileAtomically(m_errorFolder + name, Ansi::encode(text), &error))
        qCWarning(lcRelay) << "error file not written:" << m_errorFolder + name << error;
}
