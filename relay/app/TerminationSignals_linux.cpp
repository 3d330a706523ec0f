/*
 * Catches signals with a socket pair. The constructor publishes the write end in a process-wide
 * atomic and installs onSignal, which writes the signal number as one byte. A QSocketNotifier on
 * the read end then calls readPending in the event loop, which emits terminationRequested.
 */
#include "relay/app/TerminationSignals.h"

#include "relay/app/RelayLog.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end of the self-pipe. A signal handler can reach nothing but a static, and may do
// nothing but an async-signal-safe write.
std::atomic<int> writeEnd{-1};

void onSignal(int signalNumber) {
    // errno is saved and restored, so the interrupted code never sees it changed by write.
    const int saved = errno;
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // On a full nonblocking socket the write fails instead of blocking inside the handler, and
        // that byte is lost.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void setHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0) {
        qCWarning(lcRelay) << "termination signals not caught: no socket pair";
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    int expected = -1;
    // The exchange from -1 lets only one instance take the signals per process.
    if (!writeEnd.compare_exchange_strong(expected, m_fds[1])) {
        qCWarning(lcRelay) << "termination signals already caught elsewhere in this process";
        ::close(m_fds[0]);
        ::close(m_fds[1]);
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    setHandler(SIGTERM, onSignal);
    setHandler(SIGINT, onSignal);
}

TerminationSignals::~TerminationSignals() {
    if (!isActive())
        return;
    // The default actions come back before the write end is cleared and the sockets are closed, so
    // no handler writes to a closed descriptor.
    setHandler(SIGTERM, SIG_DFL);
    setHandler(SIGINT, SIG_DFL);
    writeEnd.store(-1);
    m_notifier.reset();
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

bool TerminationSignals::isActive() const {
    return m_notifier != nullptr;
}

void TerminationSignals::readPending() {
    unsigned char byte = 0;
    int last = 0;
    // The loop drains every queued byte, so several signals at once give one emit carrying the
    // last number.
    while (::read(m_fds[0], &byte, 1) == 1)
        last = byte;
    if (last != 0) {
        qCInfo(lcRelay) << "termination signal" << last;
        emit terminationRequested(last);
    }
}
