#pragma once

#include <QList>
#include <QString>

// The table of the system's own programs that are running, with their owners. Each program keeps
// one and refreshes it from scratch before it looks at it.
struct ProcessRow {
    QString exe;     // which program: "Notificacao.exe", "Parlomat.exe" or "Kestrun.exe"
    QString caminho; // the process image: its full path, or the bare name when unreadable
    qint64 pid = 0;
    QString usuario;    // the owning account, empty when unreadable
    QString usuwindows; // the account the lister runs under
    QString domain;     // the owning account's domain, empty when unreadable
    QString path;       // the lister's own folder, with a trailing separator
};

// Which names a program's copy of the lister records.
enum class ProcessFilter {
    Notifier,     // "Notificacao.exe", "Parlomat.exe", "Kestrun.exe"
    NotifierOnly, // "Notificacao.exe" only: the relay looks for its notifier
};

using ProcessTable = QList<ProcessRow>;

// The name of the filter that `caminho` passes (case-sensitive substring, the last match wins), or
// empty text when it passes none.
QString matchProcessFilter(const QString& caminho, ProcessFilter filter);

// Appends a row for every running process that passes the filter, in enumeration order.
void ProcessosVeltranaRodando(ProcessTable& table, ProcessFilter filter);

// The full image path of a process, or empty text.
QString ProcessFileName(qint64 pid);

// The owner of a process; false when it cannot be read.
bool GetUserAndDomainFromPID(qint64 pid, QString& user, QString& domain);

QString GetWindowsUsername();
// The user name when it fits in 24 characters, else empty text.
QString UsuarioLogado();
QString GetComputerNameFunc();

// Windows version tests; no Windows version is ever seen here.
bool IsWinXP();
bool IsWin2k();
bool IsWinNT4();
bool IsWin3X();

// The number of running processes whose program file name equals `exeName`, ASCII case ignored.
// A path never matches.
int RetornaExesAtivos(const QString& exeName);

// Asks every process whose program file name equals `exeName` (ASCII case ignored) to end.
// Returns the outcome of the last attempt (non-zero on success), 0 when nothing matched.
int killtask(const QString& exeName);

// Starts `file` with `parameters` on its own; failures are silent.
void ExecuteProgram(const QString& file, const QString& parameters);

// The id of a running process whose program file name equals `exeName` (as RetornaExesAtivos
// compares it), or 0. `hintPid` is looked at first, so a caller that keeps the last answer seldom
// has to walk every process.
qint64 findRunningProcess(const QString& exeName, qint64 hintPid = 0);
