/*
 * Matches answers from the browser to the calls that asked for them, and hands events to their
 * subscribers. Each call gets the next id and a Call entry in m_calls, which holds its handler and
 * an optional Timer. The entry leaves through finish() on an answer or time-out, or all at once in
 * onPipeClosed(). Messages arrive from the pipe's messageReceived signal and are sorted in
 * onMessage() by whether they carry an id. Handlers run outside code that may destroy this object,
 * so every loop that calls them checks a QPointer before going on.
 */
#include "relay/devtools/DevToolsConnection.h"

#include "common/platform/Timer.h"
#include "relay/devtools/DevToolsLog.h"
#include "relay/devtools/DevToolsPipe.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaObject>

DevToolsConnection::DevToolsConnection(Clock& clock, std::unique_ptr<DevToolsPipe> pipe, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_pipe(std::move(pipe)) {
    connect(m_pipe.get(), &DevToolsPipe::messageReceived, this, &DevToolsConnection::onMessage);
    connect(m_pipe.get(), &DevToolsPipe::closed, this, &DevToolsConnection::onPipeClosed);
    // A pipe that is already closed when it is handed over makes every call answer Closed from the
    // start.
    if (!m_pipe->isOpen())
        m_closed = true;
}

DevToolsConnection::~DevToolsConnection() {
    // Handlers of calls still outstanding are dropped: their owners may be going too.
    m_calls.clear();
    // The pipe is cut off before it is destroyed along with the members, so none of its signals
    // reaches a half-destroyed connection.
    if (m_pipe)
        disconnect(m_pipe.get(), nullptr, this, nullptr);
}

qint64 DevToolsConnection::call(const QString& method, const QJsonObject& params, const QString& sessionId,
                                DevToolsReplyHandler handler, int timeoutMs) {
    // The id is taken even for a call refused as closed, so ids stay unique, counting up from 1.
    const qint64 id = m_nextId++;
    if (m_closed) {
        finishLater(
            std::move(handler),
            {DevToolsReply::Status::Closed, {}, 0, QStringLiteral("the browser connection has ended")});
        return id;
    }
    QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("method"), method}};
    if (!params.isEmpty())
        message.insert(QStringLiteral("params"), params);
    if (!sessionId.isEmpty())
        message.insert(QStringLiteral("sessionId"), sessionId);

    // The entry is made before sending, so an answer can always find it.
    Call& entry = m_calls[id];
    entry.handler = std::move(handler);
    if (timeoutMs > 0) {
        entry.timer = std::make_unique<Timer>(m_clock, timeoutMs);
        // The lambda keeps the method and the time for its message, for example no answer to
        // Page.navigate within 30000 ms; finish() also disposes of this timer.
        connect(entry.timer.get(), &Timer::timeout, this, [this, id, method, timeoutMs] {
            qCWarning(lcDevTools) << "no answer to" << method << "within" << timeoutMs << "ms";
            finish(id, {DevToolsReply::Status::TimedOut,
                        {},
                        0,
                        QStringLiteral("no answer to %1 within %2 ms").arg(method).arg(timeoutMs)});
        });
        entry.timer->start();
    }
    m_pipe->send(QJsonDocument(message).toJson(QJsonDocument::Compact));
    return id;
}

int DevToolsConnection::subscribe(const QString& sessionId, const QString& method,
                                  DevToolsEventHandler handler, QObject* context) {
    const int token = m_nextToken++;
    // hasContext separates a context that was given and has since been destroyed (a null QPointer)
    // from no context at all.
    m_subscriptions[token] = {sessionId, method, std::move(handler), context != nullptr, context};
    return token;
}

void DevToolsConnection::unsubscribe(int token) {
    m_subscriptions.erase(token);
}

bool DevToolsConnection::isOpen() const {
    return !m_closed;
}

void DevToolsConnection::close() {
    if (m_pipe)
        m_pipe->close(); // its closed() ends the calls
}

void DevToolsConnection::onMessage(const QByteArray& message) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcDevTools) << "skipped a message from the browser that is no JSON object:"
                              << error.errorString() << message.left(120);
        return;
    }
    const QJsonObject object = document.object();
    const QJsonValue idValue = object.value(QLatin1String("id"));
    if (!idValue.isUndefined()) {
        // A non-numeric id becomes -1, which no call has, since ids start at 1.
        const qint64 id = idValue.toInteger(-1);
        if (!m_calls.count(id)) {
            qCDebug(lcDevTools) << "an answer to no outstanding call:" << id;
            return;
        }
        const QJsonValue errorValue = object.value(QLatin1String("error"));
        // An error object wins over any result in the same answer.
        if (errorValue.isObject()) {
            const QJsonObject e = errorValue.toObject();
            finish(id, {DevToolsReply::Status::ProtocolError,
                        {},
                        e.value(QLatin1String("code")).toInt(),
                        e.value(QLatin1String("message")).toString()});
        } else {
            finish(id, {DevToolsReply::Status::Ok, object.value(QLatin1String("result")).toObject(), 0, {}});
        }
        return;
    }
    const QString method = object.value(QLatin1String("method")).toString();
    if (method.isEmpty()) {
        qCWarning(lcDevTools) << "skipped a message from the browser with neither id nor method";
        return;
    }
    const QString sessionId = object.value(QLatin1String("sessionId")).toString();
    const QJsonObject params = object.value(QLatin1String("params")).toObject();

    // A slot of eventReceived may destroy this connection; nothing below runs then.
    QPointer<DevToolsConnection> alive(this);
    emit eventReceived(sessionId, method, params);
    if (!alive)
        return;
    // Handlers may subscribe and unsubscribe while they run: walk the tokens of this moment.
    QList<int> tokens;
    for (const auto& [token, s] : m_subscriptions) {
        if (s.method == method && s.sessionId == sessionId)
            tokens.append(token);
    }
    for (int token : std::as_const(tokens)) {
        const auto it = m_subscriptions.find(token);
        if (it == m_subscriptions.end())
            continue;
        // A subscription whose context object has gone is removed here, lazily, when an event for
        // it arrives.
        if (it->second.hasContext && !it->second.context) {
            m_subscriptions.erase(it);
            continue;
        }
        // Copied so the handler stays alive even if it unsubscribes itself while running.
        const DevToolsEventHandler handler = it->second.handler;
        if (handler)
            handler(params);
        if (!alive)
            return;
    }
}

void DevToolsConnection::onPipeClosed() {
    if (m_closed)
        return;
    // Set first, so calls made by the handlers below are answered Closed on the event loop instead
    // of being sent.
    m_closed = true;
    QPointer<DevToolsConnection> alive(this);
    std::map<qint64, Call> outstanding;
    // Swapped out so that finish() and new calls see an empty map while the old handlers run;
    // resetting each timer keeps it from firing later.
    outstanding.swap(m_calls);
    for (auto& [id, call] : outstanding) {
        call.timer.reset();
        if (call.handler)
            call.handler(
                {DevToolsReply::Status::Closed, {}, 0, QStringLiteral("the browser connection has ended")});
        // If a handler destroyed this connection, the remaining handlers are dropped and closed()
        // is not emitted.
        if (!alive)
            return;
    }
    emit closed();
}

void DevToolsConnection::finish(qint64 id, const DevToolsReply& reply) {
    const auto it = m_calls.find(id);
    if (it == m_calls.end())
        return;
    // The handler is moved out and the entry erased before it runs, so a handler that calls back
    // finds no entry for this id, and a second answer or time-out is ignored.
    const DevToolsReplyHandler handler = std::move(it->second.handler);
    if (it->second.timer) {
        // This may run inside the timer's own signal.
        it->second.timer->stop();
        // deleteLater keeps the Timer from being destroyed while its own signal is still being
        // emitted.
        it->second.timer.release()->deleteLater();
    }
    m_calls.erase(it);
    if (handler)
        handler(reply);
}

void DevToolsConnection::finishLater(DevToolsReplyHandler handler, const DevToolsReply& reply) {
    if (!handler)
        return;
    // The queued functor is bound to this object, so it is dropped if the connection is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [handler = std::move(handler), reply] { handler(reply); }, Qt::QueuedConnection);
}
