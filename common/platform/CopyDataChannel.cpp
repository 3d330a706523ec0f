/*
 * Implements both ends of a one-shot local-socket exchange. send frames a block behind a 4-byte
 * little-endian length and blocks until a 4-byte answer arrives. CopyDataServer reads one frame
 * per connection, passes it to the handler, writes the result back and disconnects. A per-socket
 * "answered" property makes each connection answer at most once, and a 5-second timer aborts any
 * connection that never completes its frame.
 */
#include "common/platform/CopyDataChannel.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QtEndian>

namespace {

constexpr int kClientTimeoutMs = 5000;

QByteArray encodeInt(qint32 v) {
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian(v, out.data());
    return out;
}

void answer(QLocalSocket* socket, qint32 result) {
    socket->write(encodeInt(result));
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace

namespace CopyDataChannel {

QString nameFor(const QString& userName, const QString& programFolder) {
    // The first 16 hex digits of the folder path's SHA-256 keep separate installations apart.
    const QByteArray digest =
        QCryptographicHash::hash(programFolder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    QString user = userName;
    // Characters outside the allowed set become "_", and at most 32 characters of the user name
    // are kept.
    user.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return QStringLiteral("Notificacao-") + user.left(32) + u'-' + QString::fromLatin1(digest);
}

bool send(const QString& channelName, const QByteArray& block, qint32& result, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(channelName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(encodeInt(qint32(block.size())) + block);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    // read() may return fewer bytes than asked, so this loops until four have arrived and waits
    // only when nothing is buffered.
    while (reply.size() < 4) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            return false;
        reply += socket.read(4 - reply.size());
    }
    result = qFromLittleEndian<qint32>(reply.constData());
    return true;
}

} // namespace CopyDataChannel

CopyDataServer::CopyDataServer(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler)) {
    connect(&m_server, &QLocalServer::newConnection, this, &CopyDataServer::accept);
}

bool CopyDataServer::listen(const QString& channelName) {
    // UserAccessOption limits the socket to the same user.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(channelName))
        return true;
    // Any failed listen is treated as a leftover socket: the old one is removed, and listen is
    // retried once.
    QLocalServer::removeServer(channelName);
    return m_server.listen(channelName);
}

void CopyDataServer::accept() {
    // Every pending connection is drained on each signal.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A sender that never finishes its block is dropped.
        QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->property("answered").toBool())
                return;
            // A frame may arrive in pieces, so each readyRead re-checks; peek leaves the header
            // buffered until the whole block is there.
            if (socket->bytesAvailable() < 4)
                return;
            QByteArray head = socket->peek(4);
            const qint32 size = qFromLittleEndian<qint32>(head.constData());
            // A negative or oversized length is answered 0 without reading the block.
            if (size < 0 || size > CopyDataChannel::kMaxBlock) {
                socket->setProperty("answered", true);
                answer(socket, 0);
                return;
            }
            if (socket->bytesAvailable() < 4 + size)
                return;
            socket->read(4);
            const QByteArray block = socket->read(size);
            socket->setProperty("answered", true);
            // The handler may run the event loop, during which the timer or a disconnect can
            // delete the socket, so the QPointer decides whether an answer can still be written.
            QPointer<QLocalSocket> guard(socket);
            const qint32 result = m_handler(block);
            if (guard)
                answer(guard, result);
        });
    }
}
