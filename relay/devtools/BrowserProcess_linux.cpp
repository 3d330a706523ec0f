#include "relay/devtools/BrowserProcess.h"

#include "relay/devtools/DevToolsLog.h"
#include "relay/devtools/DevToolsPipe.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Both ends close on exec; the child's copies on 3 and 4 are made without that flag.
bool makePipe(int fds[2]) {
    return ::pipe2(fds, O_CLOEXEC) == 0;
}

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The child between fork and exec: only calls that are safe there.
[[noreturn]] void runChild(int toChild, int fromChild, int outputFd, int reportFd, pid_t parent,
                           const char* path, char* const* argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) // the parent ended before the signal was armed
        _exit(127);
    setpgid(0, 0);

    // Out of the way of 3 and 4 first: the sources may sit on those very numbers.
    const int in = fcntl(toChild, F_DUPFD, 10);
    const int out = fcntl(fromChild, F_DUPFD, 10);
    const int null = open("/dev/null", O_RDWR);
    const int output = outputFd >= 0 ? fcntl(outputFd, F_DUPFD, 10) : null;
    if (in < 0 || out < 0 || null < 0 || output < 0)
        goto failed;
    if (dup2(null, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0 || dup2(in, 3) < 0 ||
        dup2(out, 4) < 0)
        goto failed;
    {
        // The report pipe stays open (closing on exec) above every descriptor we keep.
        const int report = fcntl(reportFd, F_DUPFD_CLOEXEC, 5);
        if (report < 0)
            goto failed;
        for (int fd = 5; fd < report; ++fd)
            ::close(fd);
        ::syscall(SYS_close_range, unsigned(report + 1), ~0U, 0U);
        reportFd = report;
    }

    {
        // Signals ignored or blocked here would stay so in the browser.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s) {
            if (s != SIGKILL && s != SIGSTOP)
                signal(s, SIG_DFL);
        }
    }
    execv(path, argv);
failed:
    const int error = errno;
    [[maybe_unused]] const ssize_t n = write(reportFd, &error, sizeof error);
    _exit(127);
}

} // namespace

// Learns of the child's end through a process descriptor that becomes readable when it exits.
struct BrowserProcess::Watch {
    int pidFd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    ~Watch() {
        notifier.reset();
        if (pidFd >= 0)
            ::close(pidFd);
    }
};

BrowserProcess::BrowserProcess(QObject* parent)
    : QObject(parent) {}

BrowserProcess::~BrowserProcess() {
    if (!m_running)
        return;
    signalGroup(SIGKILL);
    // A process stuck in the kernel (a file on a network share that does not answer) ends only once
    // the kernel lets it go: the program does not wait for that beyond the limit.
    QDeadlineTimer deadline(m_reapLimitMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_t(m_pid), &status, WNOHANG);
        if (done == pid_t(m_pid) || (done < 0 && errno != EINTR))
            return;
        if (deadline.hasExpired())
            break;
        const int step = int(std::min<qint64>(deadline.remainingTime(), 10));
        if (m_watch && m_watch->pidFd >= 0) {
            // Readable once the process has ended; it may still wait to be released to us.
            pollfd ended{m_watch->pidFd, POLLIN, 0};
            if (::poll(&ended, 1, step) > 0)
                ::usleep(1000);
        } else {
            ::usleep(useconds_t(step) * 1000);
        }
    }
    qCWarning(lcDevTools) << "the browser" << m_pid << "did not end within" << m_reapLimitMs
                          << "ms of being killed; it is left to the system";
}

bool BrowserProcess::start(const QString& program, const QStringList& arguments) {
    if (m_pid != 0) {
        m_error = QStringLiteral("the browser was started already");
        return false;
    }
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable()) {
        m_error = QStringLiteral(u"%1 não é um programa executável").arg(program);
        return false;
    }

    // Everything the child needs is prepared before the fork.
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    std::vector<QByteArray> args;
    args.push_back(QFile::encodeName(program));
    for (const QString& a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int toChild[2] = {-1, -1};   // [0] the browser reads, [1] we write
    int fromChild[2] = {-1, -1}; // [0] we read, [1] the browser writes
    int report[2] = {-1, -1};    // the child's exec error, if any
    int outputFd = -1;
    auto closeAll = [&] {
        for (int* fd :
             {&toChild[0], &toChild[1], &fromChild[0], &fromChild[1], &report[0], &report[1], &outputFd})
            closeFd(*fd);
    };
    if (!makePipe(toChild) || !makePipe(fromChild) || !makePipe(report)) {
        m_error = QStringLiteral(u"sem canal de comunicação com o navegador: %1")
                      .arg(QString::fromLocal8Bit(strerror(errno)));
        closeAll();
        return false;
    }
    if (!m_outputFile.isEmpty()) {
        outputFd = ::open(QFile::encodeName(m_outputFile).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (outputFd < 0)
            qCWarning(lcDevTools) << "cannot write the browser's output to" << m_outputFile;
    }

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        m_error = QStringLiteral(u"não foi possível executar %1: %2")
                      .arg(program, QString::fromLocal8Bit(strerror(errno)));
        closeAll();
        return false;
    }
    if (pid == 0)
        runChild(toChild[0], fromChild[1], outputFd, report[1], parent, path.constData(), argv.data());

    // Also from here, so that a group signal sent right away reaches the child.
    setpgid(pid, pid);
    closeFd(toChild[0]);
    closeFd(fromChild[1]);
    closeFd(report[1]);
    closeFd(outputFd);

    // The report pipe closes without a word once exec has succeeded.
    int childError = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    closeFd(report[0]);
    if (n == sizeof childError) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        m_error =
            QStringLiteral("cannot start %1: %2").arg(program, QString::fromLocal8Bit(strerror(childError)));
        closeAll();
        return false;
    }

    m_pid = pid;
    m_running = true;
    m_pipe = std::make_unique<DevToolsPipe>(toChild[1], fromChild[0]);
    toChild[1] = fromChild[0] = -1;

    m_watch = std::make_unique<Watch>();
    m_watch->pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (m_watch->pidFd >= 0) {
        m_watch->notifier = std::make_unique<QSocketNotifier>(m_watch->pidFd, QSocketNotifier::Read);
        connect(m_watch->notifier.get(), &QSocketNotifier::activated, this, &BrowserProcess::onExited);
    } else {
        qCWarning(lcDevTools) << "no process descriptor for the browser:" << strerror(errno);
    }
    return true;
}

std::unique_ptr<DevToolsPipe> BrowserProcess::takePipe() {
    return std::move(m_pipe);
}

bool BrowserProcess::isRunning() const {
    return m_running;
}

void BrowserProcess::terminate() {
    signalGroup(SIGTERM);
}

void BrowserProcess::kill() {
    signalGroup(SIGKILL);
}

void BrowserProcess::signalGroup(int signal) {
    if (!m_running)
        return;
    if (::kill(-pid_t(m_pid), signal) != 0)
        ::kill(pid_t(m_pid), signal);
}

void BrowserProcess::onExited() {
    int status = 0;
    const pid_t done = ::waitpid(pid_t(m_pid), &status, WNOHANG);
    if (done != pid_t(m_pid))
        return;
    m_watch->notifier->setEnabled(false);
    // Helpers that outlive the browser have nothing left to serve.
    ::kill(-pid_t(m_pid), SIGKILL);
    m_running = false;
    const bool bySignal = WIFSIGNALED(status);
    emit finished(bySignal ? WTERMSIG(status) : WEXITSTATUS(status), bySignal);
}
