#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

// The channel through which another program hands the notifier a data block, as it would post a
// copy-data message to a window: a local socket named from the user and the notifier's folder.
// On the wire the sender writes the block's size (4 bytes, little-endian) and the block; the
// receiver answers with the handler's result (4 bytes, little-endian) and closes.
namespace CopyDataChannel {

QString nameFor(const QString& userName, const QString& programFolder);

// The largest block a receiver accepts; larger ones are answered 0 unread.
constexpr qint32 kMaxBlock = 64 * 1024;

// Sends `block` and waits up to `timeoutMs` for the answer; false when there is no receiver or it
// did not answer in time.
bool send(const QString& channelName, const QByteArray& block, qint32& result, int timeoutMs = 5000);

} // namespace CopyDataChannel

class CopyDataServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<qint32(const QByteArray& block)>;

    explicit CopyDataServer(Handler handler, QObject* parent = nullptr);

    // Listens on `channelName`, replacing a stale socket left by an ended program.
    bool listen(const QString& channelName);
    QString errorString() const { return m_server.errorString(); }

private:
    void accept();

    Handler m_handler;
    QLocalServer m_server;
};
