#pragma once

#include "relay/devtools/DevToolsConnection.h"

#include <QList>
#include <QPointer>
#include <QString>

// One attached target (a page) on a connection: its calls carry the target's session id and its
// events are those of that session. Handlers given to on() end with the session.
class DevToolsSession {
public:
    DevToolsSession(DevToolsConnection& connection, const QString& sessionId);
    ~DevToolsSession();
    DevToolsSession(const DevToolsSession&) = delete;
    DevToolsSession& operator=(const DevToolsSession&) = delete;

    QString sessionId() const { return m_sessionId; }
    // Null once the connection is gone.
    DevToolsConnection* connection() const { return m_connection; }

    // As DevToolsConnection::call() for this session. A session whose connection is gone answers
    // Closed (on the event loop).
    qint64 call(const QString& method, const QJsonObject& params = {}, DevToolsReplyHandler handler = {},
                int timeoutMs = DevToolsConnection::kDefaultTimeoutMs);
    // As DevToolsConnection::subscribe() for this session.
    int on(const QString& method, DevToolsEventHandler handler, QObject* context = nullptr);
    void off(int token);

private:
    QPointer<DevToolsConnection> m_connection;
    QString m_sessionId;
    QList<int> m_tokens;
};
