#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class Clock;
class DevToolsPipe;
class Timer;

// How a call to the browser ended.
struct DevToolsReply {
    enum class Status {
        Ok,            // the browser answered with a result
        ProtocolError, // the browser answered with an error
        TimedOut,      // no answer within the call's time
        Closed,        // the connection ended before an answer came
    };
    Status status = Status::Ok;
    QJsonObject result;   // the answer's "result" when Ok
    int errorCode = 0;    // the answer's error "code" when ProtocolError
    QString errorMessage; // the browser's error text, or a word on the time-out or the end

    bool ok() const { return status == Status::Ok; }
};

using DevToolsReplyHandler = std::function<void(const DevToolsReply&)>;
using DevToolsEventHandler = std::function<void(const QJsonObject& params)>;

// The protocol over the browser's debugging pipe: numbered calls with their answers and the
// events, dispatched by method. Commands for a page carry that page's session id (attached with
// flatten: true); commands for the browser carry none.
//
// Every call's handler runs exactly once, on the event loop and never inside call(): with the
// result, the browser's error, a time-out (on the clock's timers) or the connection's end. A
// connection destroyed with calls outstanding drops their handlers without running them.
class DevToolsConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 30000;

    DevToolsConnection(Clock& clock, std::unique_ptr<DevToolsPipe> pipe, QObject* parent = nullptr);
    ~DevToolsConnection() override;

    // Sends {id, method, params, sessionId} (no sessionId when empty) and returns the call's id.
    // `timeoutMs` <= 0 waits for ever. `handler` may be empty.
    qint64 call(const QString& method, const QJsonObject& params = {}, const QString& sessionId = {},
                DevToolsReplyHandler handler = {}, int timeoutMs = kDefaultTimeoutMs);

    // Runs `handler` for every event `method` of session `sessionId` (empty: the browser's own
    // events) until unsubscribe() or until `context` (when given) is destroyed. Returns a token.
    int subscribe(const QString& sessionId, const QString& method, DevToolsEventHandler handler,
                  QObject* context = nullptr);
    void unsubscribe(int token);

    bool isOpen() const;
    // Ends the connection now: outstanding calls end as Closed, closed() follows.
    void close();
    int outstandingCalls() const { return int(m_calls.size()); }

signals:
    // Every event, before the subscribers of its method.
    void eventReceived(const QString& sessionId, const QString& method, const QJsonObject& params);
    // Once, when the pipe has ended (the browser went away or close() was called), after the
    // outstanding calls were told.
    void closed();

private:
    struct Call {
        DevToolsReplyHandler handler;
        std::unique_ptr<Timer> timer;
    };
    struct Subscription {
        QString sessionId;
        QString method;
        DevToolsEventHandler handler;
        bool hasContext = false;
        QPointer<QObject> context;
    };

    void onMessage(const QByteArray& message);
    void onPipeClosed();
    void finish(qint64 id, const DevToolsReply& reply);
    void finishLater(DevToolsReplyHandler handler, const DevToolsReply& reply);

    Clock& m_clock;
    std::unique_ptr<DevToolsPipe> m_pipe;
    std::map<qint64, Call> m_calls;
    std::map<int, Subscription> m_subscriptions;
    qint64 m_nextId = 1;
    int m_nextToken = 1;
    bool m_closed = false;
};
