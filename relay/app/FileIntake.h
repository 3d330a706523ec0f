#pragma once

#include "common/text/HandOffFiles.h"
#include "relay/app/AccountChecks.h"
#include "relay/app/RelayEngine.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class FilaProcesso;
class RelayEngine;
class SendAttempts;

// Takes one message file out of the hand-off folder: sends its text through the engine, queues a
// document's attachments and files the message file as sent or not sent.
//
// A message counts as sent only once the page has taken its text: until then its file stays in the
// hand-off folder. A message the page did not take goes behind the others and is tried again later;
// it is filed as not sent, with an error file naming the reason, once the attempts give up
// (SendAttempts). A message whose call may still be running in the page is never sent again
// meanwhile: its answer, however late, decides it. Nothing is lost to a kill: a document's rows are
// committed before its file leaves the hand-off folder, and files only ever change folder by an
// atomic rename. A kill after the page took the text but before the file moved sends that text
// (and queues those attachments) once more at the next start.
class FileIntake {
public:
    FileIntake(const QString& programFolder, RelayEngine& engine, FilaProcesso& fila, SendAttempts& attempts,
               Clock& clock);

    // Where the two queue error files go ("/logs/" unless a test says otherwise).
    void setErrorFolder(const QString& folder) { m_errorFolder = folder; }
    QString errorFolder() const { return m_errorFolder; }

    QString Pasta() const { return m_pasta; }
    QString Enviados() const { return m_enviados; }
    QString NaoEnviados() const { return m_naoEnviados; }

    struct Found {
        HandOff::MessageKind kind;
        QString name;
    };
    // The file the next intake takes: messages never tried before messages the page did not take
    // (those only once their pause has passed, the longest untried first), and never a message whose
    // answer is awaited. Among untried files birthday letters before receivables letters before
    // documents, names matched without regard to case; among files of one kind the first name in
    // alphabetical order (case ignored), as the Windows file system lists them.
    std::optional<Found> nextFile();

    // A letter file: the destination is in its name, the whole content is the message.
    void EnviarMensagemWhatsAPP(const QString& ArquivoNome, const QString& ArqIni, const QString& PastaEnvio,
                                const QString& PastaNaoEnvio);

    // A document file from the ERP (section "WPP"). The last two arguments are not used: the file is
    // filed under its result name.
    void EnviaArquivoWhats(const QString& ArquivoNome, const QString& ArqIni, const QString& PastaEnvio,
                           const QString& PastaNaoEnvio);

    // Acts on the answers that came, after their wait, for messages whose call was still running.
    void settleLateAnswers();
    // How many messages wait for such an answer.
    int awaitingAnswers() const { return static_cast<int>(m_awaiting.size()); }

    // The text a document's "Mensagem" is sent as: each ";" a line break, CR LF throughout, a final
    // blank.
    static QString documentText(const QString& mensagem);

    // How many intakes in a row may fail to read a message file before it is filed as not sent.
    static constexpr int kReadTries = 3;
    // The error file written beside a message filed as not sent after the page did not take it.
    static QString errorFileFor(const QString& filedAs) { return filedAs + QStringLiteral(".erro.txt"); }

    // Whether a letter goes, asked before it is sent: empty when it does, else why not. A letter
    // that does not go is filed as not sent at once, without attempts, its error file saying why.
    std::function<QString(const QString& arquivo, const QString& destination)> letterRefusal;
    // Called after the engine has taken a text.
    std::function<void()> onSent;
    // The connected session the intake runs in (0 when not connected), for the attempts.
    std::function<qint64()> connectedSession;
    // Called when a message file has just left the hand-off folder, with its hand-off path.
    std::function<void(const QString&)> onFiled;
    // A message as the records know it: its hand-off file, kind and destination number.
    struct Outgoing {
        HandOff::MessageKind kind;
        QString name;
        QString numero;
        QString xml; // a document's attachments
        QString pdf;
    };
    // Where a message to a number goes: the account's id, no account, or not yet. Unset: the
    // number as it was given.
    std::function<AccountChecks::Route(const QString& numero)> routeFor;
    // The page took the text of a message, sent to `to` as `text`.
    std::function<void(const Outgoing&, const QString& to, const QString& text)> onTaken;
    // A message was filed as not sent, and why.
    std::function<void(const Outgoing&, const QString& motivo)> onNotSent;
    // A message was filed as not sent because its number has no WhatsApp account.
    std::function<void(const Outgoing&)> onNoAccount;
    // Messages held for their number's account may be taken again, before any other.
    void releaseHeld();
    bool holdsReleased() const { return !m_released.isEmpty(); }
    // The text of the error file beside a message whose number has no account.
    static QString noAccountText(const QString& numero) { return u"Número sem WhatsApp: " + numero; }

    // Called, inside the document's transaction, for each attachment row queued: its id, the
    // document's name in the hand-off folder and the attachment's kind ("XML" or "PDF").
    std::function<void(qint64 id, const QString& documento, QStringView tipo)> onQueued;

private:
    enum class ReadResult { Read, Later, GaveUp };
    // One message as it was read.
    struct Message {
        HandOff::MessageKind kind = HandOff::MessageKind::BirthdayLetter;
        QString name;
        QString path;
        QString sentPath;
        QString notSentPath;
        QByteArray bytes;
        QString numero; // the destination, and a document's attachments
        QString xml;
        QString pdf;
        bool read = true; // false when the file could not be read
        QString to;       // where the text went: the account's id
        QString text;
    };
    struct Awaiting {
        Message message;
        SendAnswer answer;
    };

    // Reads a hand-off file whole. A file that cannot be read (vanished, no permission, I/O error)
    // is left for a later intake, and given up on after kReadTries failures in a row.
    ReadResult readMessageFile(const QString& path, QByteArray& bytes);
    // The result folders, made again when something removed them.
    void ensureResultFolders() const;
    bool relayInstalled() const;
    // What follows the page's answer to a message's text.
    void answered(const Message& message, PageOutcome outcome);
    void notTaken(const Message& message, PageOutcome outcome);
    // Files a letter as not sent at once, its error file saying `motivo`.
    void refuseLetter(const Message& message, const QString& motivo);
    // Queues a document's attachments when its text was accepted, then files it.
    void queueAndFile(const Message& message, bool accepted);
    // Files a letter as sent or not sent.
    // Files a letter as sent or not sent; the name it was filed under, empty when it was deleted.
    QString fileLetter(const Message& message, bool sent);
    // Files a document under `to`, from what was read when a new document now lies under its name.
    QString fileDocumentRead(const Message& message, const QString& to);
    // Delete the result name, move, once more on failure; the hand-off file is deleted only when
    // both moves failed.
    void fileDocument(const QString& from, const QString& to);
    bool move(const QString& from, const QString& to);
    // The page is asked with events running, for up to half a minute; meanwhile another workstation
    // may put a new message under the same name. True when `path` still holds `read`.
    static bool stillHolds(const QString& path, const QByteArray& read);
    // Files the message that was read from its bytes, under `to` or else `secondChoice` (when not
    // empty), never over an existing file; the new message under the hand-off name stays for a
    // later intake.
    static QString fileWhatWasRead(const QByteArray& read, const QString& to, const QString& secondChoice);
    void writeErrorFile(const QString& name, const QString& text) const;
    bool awaiting(const QString& name) const;
    static Outgoing outgoingOf(const Message& message);
    // Looks up where the message goes (`to`); false when it waits for its number's account or was
    // filed because there is none.
    bool routed(Message& message);
    void fileWithoutAccount(const Message& message);
    void notSent(const Message& message, const QString& motivo) const;

    QString m_folder;
    QString m_pasta;
    QString m_enviados;
    QString m_naoEnviados;
    QString m_errorFolder = QStringLiteral("/logs/");
    QHash<QString, int> m_readFailures;
    // Messages that wait for their number's account, by hand-off name: not taken before then.
    QHash<QString, QDateTime> m_heldUntil;
    QSet<QString> m_released;
    QList<Awaiting> m_awaiting;
    RelayEngine& m_engine;
    FilaProcesso& m_fila;
    SendAttempts& m_attempts;
    Clock& m_clock;
};
