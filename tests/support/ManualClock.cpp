/*
 * Simulated time for tests: started timers join a pending list, and advance() fires those falling
 * due in order of due time, moving now() forward as it goes. timerStopped() drops a timer's
 * entries, so a timer stopped by a handler never fires again. waitUntil() never moves time itself
 * and reports whichever comes first: the signal, quitting, or a deadline reached by advance().
 */
#include "ManualClock.h"

#include "common/platform/Timer.h"
#include "common/platform/WakeSignal.h"

#include <QCoreApplication>
#include <QEventLoop>

ManualClock::ManualClock(const QDateTime& start)
    : m_now(start) {}

void ManualClock::advance(qint64 ms) {
    const QDateTime target = m_now.addMSecs(ms);
    for (;;) {
        auto next = m_pending.end();
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            // Picks the earliest entry due by the target; equal due times go by order, so of two
            // timers due at +100 ms, the earlier started fires first.
            if (it->due <= target && (next == m_pending.end() || it->due < next->due ||
                                      (it->due == next->due && it->order < next->order)))
                next = it;
        }
        if (next == m_pending.end())
            break;
        Timer* timer = next->timer;
        // Time only moves forward; an overdue timer fires at the present time.
        if (next->due > m_now)
            m_now = next->due;
        // The entry is rescheduled before fire() because the handler may stop the timer and remove
        // the entry, leaving next invalid. The 1 ms floor lets a zero-interval timer end:
        // advance(5) fires it five times, at +1 to +5.
        next->due = m_now.addMSecs(qMax(1, timer->interval()));
        next->order = ++m_order;
        timer->fire();
        QCoreApplication::processEvents();
    }
    if (target > m_now)
        m_now = target;
    QCoreApplication::processEvents();
    nudgeWaits();
}

Clock::WaitEnd ManualClock::waitUntil(WakeSignal& signal, int timeoutMs) {
    // A negative timeout gives an invalid deadline, so only the signal or quitting ends the wait.
    const QDateTime deadline = timeoutMs < 0 ? QDateTime() : m_now.addMSecs(timeoutMs);
    QEventLoop loop;
    QObject::connect(&signal, &WakeSignal::woken, &loop, [this, &loop] { endRun(loop); });
    for (;;) {
        if (signal.raised())
            return WaitEnd::Woken;
        if (quitting())
            return WaitEnd::Quit;
        if (deadline.isValid() && m_now >= deadline)
            return WaitEnd::TimedOut;
        if (!runLoop(loop))
            return signal.raised() ? WaitEnd::Woken : WaitEnd::Quit;
    }
}

void ManualClock::timerStarted(Timer& timer) {
    m_pending.append({&timer, m_now.addMSecs(qMax(1, timer.interval())), ++m_order});
}

void ManualClock::timerStopped(Timer& timer) {
    m_pending.removeIf([&timer](const Pending& p) { return p.timer == &timer; });
}
