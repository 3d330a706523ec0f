/*
 * Runs calls in a QWebEnginePage and gives each caller exactly one answer. run gives each call a
 * fresh id, keeps its handler in m_waiting and sends the wrapped script. The browser's reply
 * reaches replied, which finishes the call at once unless the reply is "pending". For a pending
 * call, the outcome arrives as a marked console line through takeConsoleLine, and that line may
 * come before or after the reply, so an early outcome waits in m_early until replied claims it.
 * pageGone and the destructor answer every call still waiting with NotRun.
 */
#include "relay/browser/PageCallAnswers.h"

#include "relay/engine/EngineLog.h"

#include <QVariant>
#include <QWebEnginePage>

#include <optional>
#include <utility>

namespace {

// Maps the three words the wrapped script can produce; any other text, including an empty one,
// gives nullopt.
std::optional<TPageAnswer> answerOf(QStringView word) {
    if (word == u"ran")
        return TPageAnswer::Ran;
    if (word == u"refused")
        return TPageAnswer::Refused;
    if (word == u"notrun")
        return TPageAnswer::NotRun;
    return std::nullopt;
}

} // namespace

PageCallAnswers::~PageCallAnswers() {
    *m_self = nullptr;
    pageGone();
}

QString PageCallAnswers::lineMark() {
    return QStringLiteral("[qorva-call] ");
}

QString PageCallAnswers::wrap(const QString& script, quint64 id) {
    // One expression: a final semicolon of the command text would end it early.
    QString call = script.trimmed();
    // Example: "go();;" becomes "go()", which fits inside "var r=(...)".
    while (call.endsWith(u';'))
        call.chop(1);
    const QString key = QString::number(id);
    const QString mark = lineMark();
    QString out;
    out.reserve(call.size() + 400);
    out += u"(function(){try{var r=("_qs;
    out += call;
    // The newline keeps a trailing line comment in the script from swallowing the closing
    // parenthesis. A thenable reports by console.log with the mark and id: false gives refused,
    // any other value ran, a rejection notrun. The synchronous result is then 'pending'.
    out +=
        u"\n);if(r&&typeof r.then==='function'){r.then(function(v){console.log('"_qs + mark + key +
        u" '+(v===false?'refused':'ran'));},function(){console.log('"_qs + mark + key +
        u" notrun');});return 'pending';}return r===false?'refused':'ran';}catch(e){return 'notrun';}})()"_qs;
    return out;
}

void PageCallAnswers::run(QWebEnginePage& page, const QString& script, TPageAnswerHandler answer) {
    // Pre-increment starts ids at 1, so the 0 that takeConsoleLine uses for an unparsable id never
    // matches a call.
    const quint64 id = ++m_next;
    m_waiting.insert(id, Waiting{std::move(answer), false});
    // The reply comes later through the event loop; an invalid value when the page went away.
    page.runJavaScript(wrap(script, id),
                       [self = std::weak_ptr<PageCallAnswers*>(m_self), id](const QVariant& v) {
                           // Both checks are needed: lock fails once m_self is destroyed, and the
                           // pointee is already null while the destructor runs.
                           if (const auto alive = self.lock(); alive && *alive)
                               (*alive)->replied(id, v.toString());
                       });
}

void PageCallAnswers::replied(quint64 id, const QString& reply) {
    const auto it = m_waiting.find(id);
    // A reply for a call already finished, for example by pageGone, is dropped.
    if (it == m_waiting.end())
        return;
    if (reply == u"pending") {
        // The console line may be delivered before this reply; its outcome is then already stored
        // and finishes the call now.
        if (const auto early = m_early.find(id); early != m_early.end()) {
            const TPageAnswer answer = *early;
            m_early.erase(early);
            finish(id, answer);
            return;
        }
        it->pending = true;
        return;
    }
    // An invalid QVariant turns into an empty string here, which gives NotRun.
    finish(id, answerOf(reply).value_or(TPageAnswer::NotRun));
}

bool PageCallAnswers::takeConsoleLine(const QString& line) {
    if (!line.startsWith(lineMark()))
        return false;
    const QStringView rest = QStringView(line).sliced(lineMark().size());
    const qsizetype blank = rest.indexOf(u' ');
    bool ok = false;
    // Example: "7 ran" after the mark gives blank 1, id 7 and Ran. Requiring blank > 0 rejects a
    // leading space, and a non-numeric id leaves ok false.
    const quint64 id = blank > 0 ? rest.left(blank).toULongLong(&ok) : 0;
    const std::optional<TPageAnswer> answer = ok ? answerOf(rest.sliced(blank + 1)) : std::nullopt;
    // A marked line that does not parse is still consumed, so it never reaches the console's
    // protocol.
    if (!answer)
        return true;
    const auto it = m_waiting.find(id);
    if (it == m_waiting.end())
        return true;
    // The outcome finishes the call only after the reply said pending; before that, it is kept for
    // replied.
    if (it->pending)
        finish(id, *answer);
    else
        m_early.insert(id, *answer);
    return true;
}

void PageCallAnswers::finish(quint64 id, TPageAnswer answer) {
    const auto it = m_waiting.find(id);
    if (it == m_waiting.end())
        return;
    // The handler is moved out and the entry erased before the handler runs, so it cannot be
    // called twice, even if it starts or ends calls.
    TPageAnswerHandler handler = std::move(it->answer);
    m_waiting.erase(it);
    m_early.remove(id);
    if (answer != TPageAnswer::Ran)
        qCInfo(lcEngine) << "page call" << id << (answer == TPageAnswer::Refused ? "refused" : "did not run");
    if (handler)
        handler(answer);
}

void PageCallAnswers::pageGone() {
    // The keys are copied because finish erases from m_waiting.
    const QList<quint64> ids = m_waiting.keys();
    for (const quint64 id : ids)
        finish(id, TPageAnswer::NotRun);
    m_early.clear();
}
