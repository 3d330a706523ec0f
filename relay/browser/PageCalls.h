#pragma once

#include "relay/engine/PageChannel.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <memory>

class DevToolsSession;
struct DevToolsReply;

// Calls into the page whose outcome the engine waits for. Each runs through Runtime.evaluate,
// awaiting the promise the call gives; its handler is called exactly once: Ran when the call (or
// its promise) gave anything but false, Refused for false, NotRun when it raised, its promise
// failed, the browser answered an error or the page went away (a new document, a crash, the end of
// the browser) before it answered. An answer that comes after the page went away finds nothing.
class PageCalls {
public:
    PageCalls() = default;
    ~PageCalls();
    PageCalls(const PageCalls&) = delete;
    PageCalls& operator=(const PageCalls&) = delete;

    void run(DevToolsSession& page, const QString& script, TPageAnswerHandler answer);

    // The page went away: every call still waiting is answered NotRun.
    void pageGone();

    int waiting() const { return int(m_waiting.size()); }

    // What a reply of Runtime.evaluate means for the call.
    static TPageAnswer answerOf(const DevToolsReply& reply);
    // The parameters of the evaluation of `script` in the page's main world; awaited, the script
    // is one call whose answer is asked for.
    static QJsonObject evaluation(const QString& script, bool awaitPromise);
    static QString wrap(const QString& script);
    // Releases what the page keeps alive for a reply's objects.
    static void releaseHandles(DevToolsSession& page, const DevToolsReply& reply);

private:
    void finish(quint64 id, TPageAnswer answer);

    QHash<quint64, TPageAnswerHandler> m_waiting;
    quint64 m_next = 0;
    // Lets replies that arrive after this object is gone find nothing to do.
    std::shared_ptr<PageCalls*> m_self = std::make_shared<PageCalls*>(this);
};
