#pragma once

#include <QByteArray>
#include <QString>

// The notifier's last words. A fatal signal (a memory fault, an abort, an illegal instruction)
// appends one line to the log before the program ends as the signal would have ended it: when, which
// signal, and the last thing the user did, as the windows noted it. The log is appended to only
// when it exists, as every log line of the notifier; the line goes to the standard error as well.
namespace CrashLog {

// Installs the handlers for the rest of the process. `logPath` is the notifier's "log.txt".
void install(const QString& logPath);

// Notes what the user is doing now, in a few words (a window opened, a button pressed); a crash
// names the last one with its time. Call from the user-interface thread.
void noteActivity(const QString& activity);

// The last activity noted, as the crash line would name it.
QString activity();

// The line a crash by `signalNumber` would write now, without its line end.
QByteArray lineFor(int signalNumber);

} // namespace CrashLog
