#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Cuts the byte stream of the browser's debugging pipe into messages: each message ends with a NUL
// byte. Bytes arrive in pieces of any size; a message may span many pieces and one piece may hold
// many messages.
class DevToolsFrames {
public:
    // A message longer than this is taken as a broken stream (see overflowed()).
    static constexpr qsizetype kMaxMessage = qsizetype(256) * 1024 * 1024;

    explicit DevToolsFrames(qsizetype maxMessage = kMaxMessage)
        : m_maxMessage(maxMessage) {}

    // Adds the bytes just read; returns the messages they complete, in order, without their NUL.
    QList<QByteArray> append(QByteArrayView bytes);

    // The unfinished message has grown beyond the limit: the stream cannot be trusted any more.
    bool overflowed() const { return m_overflowed; }
    // Bytes of the unfinished message.
    qsizetype buffered() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // bytes of m_buffer already known to hold no NUL
    qsizetype m_maxMessage;
    bool m_overflowed = false;
};
