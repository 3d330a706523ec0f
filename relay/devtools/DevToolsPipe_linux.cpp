#include "relay/devtools/DevToolsPipe.h"

#include "relay/devtools/DevToolsLog.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qsizetype kReadChunk = 1024 * 1024;

void makeNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A write to a pipe whose reader has gone raises SIGPIPE, which would end the program; the failed
// write's EPIPE is all we need.
void ignoreBrokenPipeSignal() {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        signal(SIGPIPE, SIG_IGN);
}

} // namespace

struct DevToolsPipe::Io {
    int writeFd = -1;
    int readFd = -1;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QSocketNotifier> writable;
    QByteArray outgoing;
    qsizetype written = 0; // bytes of `outgoing` already taken by the pipe
    DevToolsFrames frames;
    // Messages read but not yet handed on. A handler may run the event loop, and a read made there
    // must not overtake the messages that came before it: every delivery takes the oldest first.
    std::deque<QByteArray> inbox;
    bool open = true;
    bool closedAnnounced = false;
    // More than kMaxUnread waits to be read: the pipe closes at the next turn of the event loop.
    bool stalled = false;
};

DevToolsPipe::DevToolsPipe(NativeEnd writeEnd, NativeEnd readEnd, QObject* parent)
    : QObject(parent)
    , m_io(std::make_unique<Io>()) {
    ignoreBrokenPipeSignal();
    m_io->writeFd = int(writeEnd);
    m_io->readFd = int(readEnd);
    makeNonBlocking(m_io->writeFd);
    makeNonBlocking(m_io->readFd);
    m_io->readable = std::make_unique<QSocketNotifier>(m_io->readFd, QSocketNotifier::Read);
    m_io->writable = std::make_unique<QSocketNotifier>(m_io->writeFd, QSocketNotifier::Write);
    m_io->writable->setEnabled(false);

    connect(m_io->readable.get(), &QSocketNotifier::activated, this, [this] {
        QByteArray chunk(kReadChunk, Qt::Uninitialized);
        bool ended = false;
        // Drain what is there now; the notifier calls again for what comes later.
        for (;;) {
            const ssize_t n = ::read(m_io->readFd, chunk.data(), size_t(chunk.size()));
            if (n > 0) {
                for (QByteArray& message : m_io->frames.append(QByteArrayView(chunk.constData(), n)))
                    m_io->inbox.push_back(std::move(message));
                if (m_io->frames.overflowed()) {
                    qCWarning(lcDevTools) << "a message from the browser exceeds"
                                          << DevToolsFrames::kMaxMessage << "bytes; closing the pipe";
                    ended = true;
                    break;
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            ended = true; // end of file or a read error
            break;
        }
        QPointer<DevToolsPipe> alive(this);
        while (!m_io->inbox.empty()) {
            const QByteArray message = std::move(m_io->inbox.front());
            m_io->inbox.pop_front();
            emit messageReceived(message);
            if (!alive || !isOpen())
                return;
        }
        if (ended)
            close();
    });

    connect(m_io->writable.get(), &QSocketNotifier::activated, this, [this] {
        while (m_io->written < m_io->outgoing.size()) {
            const ssize_t n = ::write(m_io->writeFd, m_io->outgoing.constData() + m_io->written,
                                      size_t(m_io->outgoing.size() - m_io->written));
            if (n > 0) {
                m_io->written += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (m_io->written >= kReadChunk) {
                    m_io->outgoing.remove(0, m_io->written);
                    m_io->written = 0;
                }
                return;
            }
            qCWarning(lcDevTools) << "writing to the browser failed:" << strerror(errno);
            close();
            return;
        }
        m_io->outgoing.clear();
        m_io->written = 0;
        m_io->writable->setEnabled(false);
    });
}

DevToolsPipe::~DevToolsPipe() {
    m_io->readable.reset();
    m_io->writable.reset();
    if (m_io->writeFd >= 0)
        ::close(m_io->writeFd);
    if (m_io->readFd >= 0)
        ::close(m_io->readFd);
}

bool DevToolsPipe::isOpen() const {
    return m_io->open;
}

void DevToolsPipe::send(const QByteArray& message) {
    if (!m_io->open || m_io->stalled)
        return;
    if (m_io->written > 0 && m_io->written == m_io->outgoing.size()) {
        m_io->outgoing.clear();
        m_io->written = 0;
    }
    m_io->outgoing.append(message);
    m_io->outgoing.append('\0');
    if (bytesToWrite() > kMaxUnread) {
        // A browser that has stopped reading its commands is dead to us, however alive its process.
        qCWarning(lcDevTools) << "the browser has left" << bytesToWrite() << "bytes unread; closing the pipe";
        m_io->stalled = true;
        // Closed from the event loop: the caller of send() is in the middle of its own work.
        QMetaObject::invokeMethod(this, &DevToolsPipe::close, Qt::QueuedConnection);
        return;
    }
    // Written from the event loop when the pipe can take it, never here: send() returns at once.
    m_io->writable->setEnabled(true);
}

qsizetype DevToolsPipe::bytesToWrite() const {
    return m_io->outgoing.size() - m_io->written;
}

void DevToolsPipe::close() {
    if (!m_io->open)
        return;
    m_io->open = false;
    m_io->readable->setEnabled(false);
    m_io->writable->setEnabled(false);
    ::close(m_io->writeFd);
    ::close(m_io->readFd);
    m_io->writeFd = -1;
    m_io->readFd = -1;
    m_io->outgoing.clear();
    m_io->written = 0;
    if (!m_io->closedAnnounced) {
        m_io->closedAnnounced = true;
        emit closed();
    }
}
