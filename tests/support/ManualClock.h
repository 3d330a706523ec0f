#pragma once

#include "common/platform/Clock.h"

#include <QDateTime>
#include <QList>

// A clock that stands still until the test moves it. Timers on it fire, in time order, while the
// test advances the clock; waits advance it too, so a 200-second rotation runs in milliseconds.
class ManualClock final : public Clock {
public:
    explicit ManualClock(const QDateTime& start = QDateTime(QDate(2026, 12, 13), QTime(9, 0)));

    QDateTime now() const override { return m_now; }
    void setNow(const QDateTime& now) { m_now = now; }

    // Moves time on by `ms`, firing every timer that falls due on the way and letting pending
    // events run after each.
    void advance(qint64 ms);

    void wait(int ms) override {
        if (quitting())
            return;
        m_waited += ms;
        advance(ms);
    }
    // Runs the real event loop until the signal comes, quit() is called or advance() moves time
    // past the deadline: a wait for work never moves time by itself.
    WaitEnd waitUntil(WakeSignal& signal, int timeoutMs) override;
    void timerStarted(Timer& timer) override;
    void timerStopped(Timer& timer) override;

    // Total milliseconds waited through wait(), for tests that check a pause happened.
    qint64 waited() const { return m_waited; }

private:
    struct Pending {
        Timer* timer;
        QDateTime due;
        quint64 order;
    };
    QDateTime m_now;
    QList<Pending> m_pending;
    quint64 m_order = 0;
    qint64 m_waited = 0;
};
