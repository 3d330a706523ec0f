#include "common/process/ProcessTable.h"

#include "common/platform/ShellStart.h"
#include "common/platform/SystemNames.h"

#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcProcess, "qorva.common.process")

// Windows passes file names of up to 1024 characters on to the shell.
constexpr qsizetype kMaxStartText = 1024;

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

QByteArray procFile(qint64 pid, const char* leaf) {
    return "/proc/" + QByteArray::number(pid) + '/' + leaf;
}

// The target of a /proc/.../exe link, without the mark the kernel adds once the file is deleted:
// a program that was replaced on disk while running is still that program.
QByteArray readExeLink(const QByteArray& link, int* error = nullptr) {
    char buffer[4096];
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    if (length <= 0) {
        if (error)
            *error = errno;
        return {};
    }
    QByteArray target(buffer, length);
    static constexpr QByteArrayView deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

// argv[0] as the process wrote it, or nothing.
QByteArray readArgv0(qint64 pid) {
    const FdCloser file{::open(procFile(pid, "cmdline").constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return {};
    QByteArray argv0;
    char buffer[1024];
    // Caps the read: a process can make its command line as long as it likes.
    while (argv0.size() < 64 * 1024) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const QByteArrayView chunk(buffer, got);
        const qsizetype end = chunk.indexOf('\0');
        if (end >= 0) {
            argv0 += chunk.first(end);
            break;
        }
        argv0 += chunk;
    }
    return argv0;
}

// What a process runs: its image file, or argv[0] when the image cannot be read (another user's
// process). Empty for processes that run no program of their own: kernel threads, processes that
// have ended but are not reaped yet, and those gone meanwhile. Their exe link is missing (ENOENT),
// and so is their command line, so there is no point in reading it.
QByteArray imageOf(qint64 pid) {
    int error = 0;
    QByteArray image = readExeLink(procFile(pid, "exe"), &error);
    if (!image.isEmpty() || error == ENOENT)
        return image;
    return readArgv0(pid);
}

QByteArrayView bareName(QByteArrayView image) {
    return image.sliced(image.lastIndexOf('/') + 1);
}

char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Names are compared as Windows compares them: only ASCII letters fold their case.
bool equalsIgnoringAsciiCase(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return asciiUpper(x) == asciiUpper(y); });
}

// A file name as the processes' images spell it, or nothing when it cannot be one.
std::optional<QByteArray> bareNameArgument(const QString& exeName) {
    if (exeName.isEmpty() || exeName.contains(u'/') || exeName.contains(u'\\'))
        return std::nullopt;
    return QFile::encodeName(exeName);
}

std::vector<qint64> runningPids() {
    std::vector<qint64> pids;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir("/proc"));
    if (!dir) {
        qCWarning(lcProcess) << "cannot list /proc:" << qt_error_string(errno);
        return pids;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        bool numeric = false;
        const qint64 pid = QByteArrayView(entry->d_name).toLongLong(&numeric);
        if (numeric && pid > 0)
            pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

// Calls visit(pid, image) for every process that runs a program, in ascending pid order; stops
// early when visit returns false.
template <typename Visit> void forEachProcess(Visit visit) {
    for (const qint64 pid : runningPids()) {
        const QByteArray image = imageOf(pid);
        if (!image.isEmpty() && !visit(pid, image))
            return;
    }
}

std::optional<unsigned int> realUidOf(qint64 pid) {
    const FdCloser file{::open(procFile(pid, "status").constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return std::nullopt;
    QByteArray status;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(file.fd, buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        status.append(buffer, got);
    }
    const qsizetype line = status.indexOf("\nUid:");
    if (line < 0)
        return std::nullopt;
    // "Uid:\t<real>\t<effective>\t<saved>\t<fs>"
    const QByteArray fields = status.mid(line + 5, status.indexOf('\n', line + 1) - line - 5);
    const QList<QByteArray> values = fields.simplified().split(' ');
    bool ok = false;
    const unsigned int uid = values.value(0).toUInt(&ok);
    return ok ? std::optional(uid) : std::nullopt;
}

QString ownerOf(qint64 pid) {
    const std::optional<unsigned int> uid = realUidOf(pid);
    return uid ? SystemNames::userNameOf(*uid) : QString();
}

QString ownFolder() {
    const QByteArray self = readExeLink("/proc/self/exe");
    return QFile::decodeName(self.left(self.lastIndexOf('/') + 1));
}

} // namespace

QString matchProcessFilter(const QString& caminho, ProcessFilter filter) {
    // In this order: a later match outranks an earlier one.
    static constexpr QStringView names[] = {u"Notificacao.exe", u"Parlomat.exe", u"Kestrun.exe"};
    const qsizetype sought = filter == ProcessFilter::Notifier ? std::size(names) : 1;
    QStringView matched;
    for (qsizetype i = 0; i < sought; ++i) {
        if (caminho.contains(names[i], Qt::CaseSensitive))
            matched = names[i];
    }
    return matched.toString();
}

void ProcessosVeltranaRodando(ProcessTable& table, ProcessFilter filter) {
    const QString usuwindows = GetWindowsUsername();
    const QString path = ownFolder();
    const QString computer = SystemNames::computerName();
    forEachProcess([&](qint64 pid, const QByteArray& image) {
        const QString caminho = QFile::decodeName(image);
        const QString exe = matchProcessFilter(caminho, filter);
        if (exe.isEmpty())
            return true;
        ProcessRow row;
        row.exe = exe;
        row.caminho = caminho;
        row.pid = pid;
        row.usuario = ownerOf(pid);
        row.usuwindows = usuwindows;
        row.domain = row.usuario.isEmpty() ? QString() : computer;
        row.path = path;
        table.append(row);
        return true;
    });
}

QString ProcessFileName(qint64 pid) {
    if (pid <= 0)
        return {};
    return QFile::decodeName(readExeLink(procFile(pid, "exe")));
}

bool GetUserAndDomainFromPID(qint64 pid, QString& user, QString& domain) {
    user = pid > 0 ? ownerOf(pid) : QString();
    domain = user.isEmpty() ? QString() : SystemNames::computerName();
    return !user.isEmpty();
}

QString GetWindowsUsername() {
    return SystemNames::userName();
}

QString UsuarioLogado() {
    // The name buffer holds 24 characters; a longer name does not fit and reads as nothing.
    const QString name = GetWindowsUsername();
    return name.size() <= 24 ? name : QString();
}

QString GetComputerNameFunc() {
    return SystemNames::computerName();
}

bool IsWinXP() {
    return false;
}
bool IsWin2k() {
    return false;
}
bool IsWinNT4() {
    return false;
}
bool IsWin3X() {
    return false;
}

int RetornaExesAtivos(const QString& exeName) {
    const std::optional<QByteArray> name = bareNameArgument(exeName);
    if (!name)
        return 0;
    int count = 0;
    forEachProcess([&](qint64, const QByteArray& image) {
        if (equalsIgnoringAsciiCase(bareName(image), *name))
            ++count;
        return true;
    });
    return count;
}

int killtask(const QString& exeName) {
    if (exeName.isEmpty())
        return 0;
    const QByteArray name = QFile::encodeName(exeName);
    int outcome = 0;
    forEachProcess([&](qint64 pid, const QByteArray& image) {
        // init and the kernel's own ids are never ours to end.
        if (pid <= 1)
            return true;
        if (equalsIgnoringAsciiCase(bareName(image), name) || equalsIgnoringAsciiCase(image, name)) {
            outcome = ::kill(pid_t(pid), SIGTERM) == 0 ? 1 : 0;
            if (!outcome)
                qCDebug(lcProcess) << "cannot end process" << pid << qt_error_string(errno);
        }
        return true;
    });
    return outcome;
}

void ExecuteProgram(const QString& file, const QString& parameters) {
    const QString program = file.left(kMaxStartText);
    if (program.isEmpty())
        return;
    const QStringList arguments = QProcess::splitCommand(parameters.left(kMaxStartText));
    if (!startDetachedProgram(program, arguments))
        qCDebug(lcProcess) << "cannot start" << program;
}

qint64 findRunningProcess(const QString& exeName, qint64 hintPid) {
    const std::optional<QByteArray> name = bareNameArgument(exeName);
    if (!name)
        return 0;
    if (hintPid > 0) {
        const QByteArray image = imageOf(hintPid);
        if (!image.isEmpty() && equalsIgnoringAsciiCase(bareName(image), *name))
            return hintPid;
    }
    qint64 found = 0;
    forEachProcess([&](qint64 pid, const QByteArray& image) {
        if (!equalsIgnoringAsciiCase(bareName(image), *name))
            return true;
        found = pid;
        return false;
    });
    return found;
}
