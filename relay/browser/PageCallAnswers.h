#pragma once

#include "relay/engine/ConsoleHost.h"

#include <QHash>
#include <QString>

#include <memory>

class QWebEnginePage;

// Runs calls in the page and hears whether they ran. A call is wrapped so that the page answers
// "ran", "refused" (the call gave false) or "notrun" (it raised) through the browser's reply to
// runJavaScript; a call that gives a promise answers "pending" there, and its outcome follows as
// a console line of its own, which the console hands here before its protocol sees it.
//
// Every handler is called once: with the page's answer, or with NotRun when the page goes away
// (a reload, the end of the browser) before it answered.
class PageCallAnswers {
public:
    PageCallAnswers() = default;
    ~PageCallAnswers();
    PageCallAnswers(const PageCallAnswers&) = delete;
    PageCallAnswers& operator=(const PageCallAnswers&) = delete;

    // Runs `script` (one expression) in `page` and calls `answer` when the page has answered.
    void run(QWebEnginePage& page, const QString& script, TPageAnswerHandler answer);

    // True when `line` is the console line of a promise's outcome (then it is taken here).
    bool takeConsoleLine(const QString& line);

    // The page went away: every call still waiting is answered NotRun.
    void pageGone();

    int waiting() const { return int(m_waiting.size()); }

    // The wrapped text of a call (for tests and the log).
    static QString wrap(const QString& script, quint64 id);
    // The start of the console line that carries a promise's outcome.
    static QString lineMark();

private:
    struct Waiting {
        TPageAnswerHandler answer;
        bool pending = false; // the page said its promise is under way
    };
    void replied(quint64 id, const QString& reply);
    void finish(quint64 id, TPageAnswer answer);

    QHash<quint64, Waiting> m_waiting;
    // Outcomes whose console line came before the page's reply to the call itself.
    QHash<quint64, TPageAnswer> m_early;
    quint64 m_next = 0;
    // Lets replies that arrive after this object is gone find nothing to do.
    std::shared_ptr<PageCallAnswers*> m_self = std::make_shared<PageCallAnswers*>(this);
};
