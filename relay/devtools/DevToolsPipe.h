#pragma once

#include "relay/devtools/DevToolsFrames.h"

#include <QByteArray>
#include <QObject>

#include <memory>

// The browser's debugging pipe: messages out through one end, messages in through the other, each
// one a JSON text ended by a NUL byte. Reading and writing never block: outgoing messages are
// queued and written as the pipe takes them, incoming bytes are cut into messages as they come.
//
// A native end is a file descriptor on Linux (a handle on Windows). The pipe owns both ends and
// closes them with itself.
class DevToolsPipe : public QObject {
    Q_OBJECT
public:
    using NativeEnd = qintptr;
    // A browser that leaves more than this unread counts as dead: the pipe closes.
    static constexpr qsizetype kMaxUnread = qsizetype(64) * 1024 * 1024;

    DevToolsPipe(NativeEnd writeEnd, NativeEnd readEnd, QObject* parent = nullptr);
    ~DevToolsPipe() override;
    DevToolsPipe(const DevToolsPipe&) = delete;
    DevToolsPipe& operator=(const DevToolsPipe&) = delete;

    bool isOpen() const;
    // Queues `message` (without a NUL of its own) for writing. Ignored once the pipe is closed.
    // When the queue passes kMaxUnread the pipe closes at the next turn of the event loop.
    void send(const QByteArray& message);
    // Bytes queued and not yet taken by the pipe.
    qsizetype bytesToWrite() const;
    // Closes both ends now; closed() follows.
    void close();

signals:
    void messageReceived(const QByteArray& message);
    // Once, when the pipe stops: the other side closed it or went away, a read or write failed,
    // the stream broke (a message beyond the limit), the other side left too much unread, or
    // close() was called.
    void closed();

private:
    struct Io;
    std::unique_ptr<Io> m_io;
};
