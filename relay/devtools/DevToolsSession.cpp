/*
 * Wraps a connection for one session id, adding that id to calls and subscriptions and keeping the
 * tokens so the destructor can unsubscribe them. The connection is held through a QPointer, so
 * every method first checks that it still exists.
 */
#include "relay/devtools/DevToolsSession.h"

#include <QTimer>

DevToolsSession::DevToolsSession(DevToolsConnection& connection, const QString& sessionId)
    : m_connection(&connection)
    , m_sessionId(sessionId) {}

DevToolsSession::~DevToolsSession() {
    if (m_connection) {
        for (int token : std::as_const(m_tokens))
            m_connection->unsubscribe(token);
    }
}

qint64 DevToolsSession::call(const QString& method, const QJsonObject& params, DevToolsReplyHandler handler,
                             int timeoutMs) {
    if (!m_connection) {
        if (handler) {
            // The Closed reply is queued with no context object, so it still runs if the session
            // is destroyed first.
            QTimer::singleShot(0, [handler = std::move(handler)] {
                handler({DevToolsReply::Status::Closed,
                         {},
                         0,
                         QStringLiteral("the browser connection has ended")});
            });
        }
        // 0 is never a real call id or token, since both start at 1.
        return 0;
    }
    return m_connection->call(method, params, m_sessionId, std::move(handler), timeoutMs);
}

int DevToolsSession::on(const QString& method, DevToolsEventHandler handler, QObject* context) {
    if (!m_connection)
        return 0;
    const int token = m_connection->subscribe(m_sessionId, method, std::move(handler), context);
    m_tokens.append(token);
    return token;
}

void DevToolsSession::off(int token) {
    m_tokens.removeAll(token);
    if (m_connection)
        m_connection->unsubscribe(token);
}
