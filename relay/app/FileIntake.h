#pragma once

#include "common/text/HandOffFiles.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class FilaProcesso;
class RelayEngine;

// Takes one message file out of the hand-off folder: sends its text through the engine, queues a
// document's attachments and files the message file as sent or not sent.
//
// A message counts as sent only once the page has taken its text: until then its file stays in the
// hand-off folder and is taken in again later. Nothing is lost to a kill: a document's rows are
// committed before its file leaves the hand-off folder, and files only ever change folder by an
// atomic rename. A kill after the page took the text but before the file moved sends that text
// (and queues those attachments) once more at the next start.
class FileIntake {
public:
    FileIntake(const QString& programFolder, RelayEngine& engine, FilaProcesso& fila, Clock& clock);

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
    // The file the next intake takes: birthday letters before receivables letters before
    // documents, names matched without regard to case; among files of one kind the first name in
    // alphabetical order (case ignored), as the Windows file system lists them.
    std::optional<Found> nextFile() const;

    // A letter file: the destination is in its name, the whole content is the message.
    void EnviarMensagemWhatsAPP(const QString& ArquivoNome, const QString& ArqIni, const QString& PastaEnvio,
                                const QString& PastaNaoEnvio);

    // A document file from the ERP (section "WPP"). The last two arguments are not used: the file is
    // filed under its result name.
    void EnviaArquivoWhats(const QString& ArquivoNome, const QString& ArqIni, const QString& PastaEnvio,
                           const QString& PastaNaoEnvio);

    // The text a document's "Mensagem" is sent as: each ";" a line break, CR LF throughout, a final
    // blank.
    static QString documentText(const QString& mensagem);

    // How many intakes in a row may fail to read a message file before it is filed as not sent.
    static constexpr int kReadTries = 3;

    // Called after the engine has taken a text.
    std::function<void()> onSent;

private:
    enum class ReadResult { Read, Later, GaveUp };
    // Reads a hand-off file whole. A file that cannot be read (vanished, no permission, I/O error)
    // is left for a later intake, and given up on after kReadTries failures in a row.
    ReadResult readMessageFile(const QString& path, QByteArray& bytes);
    // The result folders, made again when something removed them.
    void ensureResultFolders() const;
    bool relayInstalled() const;
    // Delete the result name, move, once more on failure, then make sure the hand-off file is gone.
    void fileDocument(const QString& from, const QString& to);
    // The page is asked with events running, for up to half a minute; meanwhile another workstation
    // may put a new message under the same name. True when `path` still holds `read`.
    static bool stillHolds(const QString& path, const QByteArray& read);
    // Files the message that was read from its bytes, under `to` or else `secondChoice` (when not
    // empty), never over an existing file; the new message under the hand-off name stays for a
    // later intake.
    static void fileWhatWasRead(const QByteArray& read, const QString& to, const QString& secondChoice);
    void writeErrorFile(const QString& name, const QString& text) const;

    QString m_folder;
    QString m_pasta;
    QString m_enviados;
    QString m_naoEnviados;
    QString m_errorFolder = QStringLiteral("/logs/");
    QHash<QString, int> m_readFailures;
    RelayEngine& m_engine;
    FilaProcesso& m_fila;
    Clock& m_clock;
};
