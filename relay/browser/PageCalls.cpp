#include "relay/browser/PageCalls.h"

#include "relay/devtools/DevToolsConnection.h"
#include "relay/devtools/DevToolsSession.h"
#include "relay/engine/EngineLog.h"

#include <utility>

PageCalls::~PageCalls() {
    *m_self = nullptr;
    pageGone();
}

QString PageCalls::wrap(const QString& script) {
    // One expression: a final semicolon of the command text would end it early. Only whether the
    // call gave false matters, so the answer is a plain true or false, never a handle the page
    // keeps for us.
    QString call = script.trimmed();
    while (call.endsWith(u';'))
        call.chop(1);
    return u"Promise.resolve(("_qs + call + u"\n)).then(function(v){return v!==false;})"_qs;
}

QJsonObject PageCalls::evaluation(const QString& script, bool awaitPromise) {
    QJsonObject params{{u"expression"_qs, awaitPromise ? wrap(script) : script},
                       {u"awaitPromise"_qs, awaitPromise},
                       {u"returnByValue"_qs, awaitPromise},
                       {u"silent"_qs, true}};
    return params;
}

void PageCalls::releaseHandles(DevToolsSession& page, const DevToolsReply& reply) {
    // Objects given back by reference stay alive in the page until they are released.
    for (const QJsonValue& object :
         {reply.result.value(u"result"),
          reply.result.value(u"exceptionDetails").toObject().value(u"exception")}) {
        const QString id = object.toObject().value(u"objectId").toString();
        if (!id.isEmpty())
            page.call(u"Runtime.releaseObject"_qs, QJsonObject{{u"objectId"_qs, id}});
    }
}

TPageAnswer PageCalls::answerOf(const DevToolsReply& reply) {
    if (!reply.ok() || reply.result.contains(u"exceptionDetails"))
        return TPageAnswer::NotRun;
    const QJsonValue value = reply.result.value(u"result").toObject().value(u"value");
    return value == QJsonValue(false) ? TPageAnswer::Refused : TPageAnswer::Ran;
}

void PageCalls::run(DevToolsSession& page, const QString& script, TPageAnswerHandler answer) {
    const quint64 id = ++m_next;
    m_waiting.insert(id, std::move(answer));
    // No time limit: the answer counts however late it comes; the page's end answers the rest.
    page.call(
        u"Runtime.evaluate"_qs, evaluation(script, true),
        [self = std::weak_ptr<PageCalls*>(m_self), id](const DevToolsReply& reply) {
            if (const auto alive = self.lock(); alive && *alive)
                (*alive)->finish(id, answerOf(reply));
        },
        0);
}

void PageCalls::finish(quint64 id, TPageAnswer answer) {
    const auto it = m_waiting.find(id);
    if (it == m_waiting.end())
        return;
    TPageAnswerHandler handler = std::move(*it);
    m_waiting.erase(it);
    if (answer != TPageAnswer::Ran)
        qCInfo(lcEngine) << "page call" << id << (answer == TPageAnswer::Refused ? "refused" : "did not run");
    if (handler)
        handler(answer);
}

void PageCalls::pageGone() {
    const QList<quint64> ids = m_waiting.keys();
    for (const quint64 id : ids)
        finish(id, TPageAnswer::NotRun);
}
