#pragma once

#include "common/history/HistoryFiles.h"
#include "common/history/HistoryRecord.h"

#include <QString>

class Clock;

// What this notifier sent, line by line, into its own history file ("Historico/<AAAA-MM>/
// <COMPUTADOR>-<USUARIO>.jsonl"). A line that cannot be written never stops a send: the first
// failure of a walk is kept, and the walk's closing message names the file and the reason.
//
// The contexts of the lists and composers carry one; each walk takes its own copy through walk(),
// so two walks running at once (a list's letters while the other list sends) keep their own
// failures.
class SendHistory {
public:
    // `installation` is the program folder, with its trailing "/".
    SendHistory(QString installation, QString computer, QString user, Clock& clock);
    // For the computer and user this program runs as.
    static SendHistory ofThisWorkstation(const QString& installation, Clock& clock);

    // A fresh copy for one walk: the same file, no failure remembered. Removes this writer's months
    // older than thirteen on the way.
    SendHistory walk() const;

    // Writes `record` with `quando` (the clock's now), `estacao` and `usuario` filled in. Never
    // throws; the first failure is kept.
    void record(History::Record record);

    bool failed() const { return !m_failedFile.isEmpty(); }
    // "O histórico de envios não pôde ser gravado em <arquivo>: <motivo>", or empty text.
    QString failure() const;
    // A walk's closing message: `text`, followed by the failure when there was one.
    QString closing(const QString& text) const;

    // Inside a catch block of a walk: rethrows the error, its text followed by the failure when a
    // line could not be written, so that the error report still tells of it. A quit passes as is.
    [[noreturn]] void rethrowNamingFailure() const;

    const QString& computer() const { return m_computer; }
    const QString& user() const { return m_user; }

private:
    QString m_installation;
    History::Writer m_writer;
    Clock* m_clock;
    QString m_computer;
    QString m_user;
    QString m_failedFile;
    QString m_failedReason;
};
