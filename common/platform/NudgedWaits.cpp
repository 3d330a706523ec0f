/*
 * Each wait puts a WakeSignal on its stack into m_waits and sleeps on the clock until the deadline
 * or a nudge, then checks done again; nudge wakes every registered signal.
 */
#include "common/platform/NudgedWaits.h"

#include "common/platform/WakeSignal.h"

#include <QDateTime>
#include <QPointer>

NudgedWaits::End NudgedWaits::waitFor(Clock& clock, QObject* owner, const std::function<bool()>& done,
                                      int limitMs) {
    const QPointer<QObject> alive(owner);
    const QDateTime deadline = clock.now().addMSecs(limitMs);
    while (!done()) {
        const qint64 left = clock.now().msecsTo(deadline);
        if (left <= 0)
            return End::TimedOut;
        WakeSignal moved;
        m_waits.append(&moved);
        const Clock::WaitEnd end = clock.waitUntil(moved, int(left));
        // Checked before touching m_waits: if the owner was destroyed during the wait, these waits
        // may be gone with it.
        if (owner && !alive)
            return End::OwnerGone;
        m_waits.removeOne(&moved);
        if (end == Clock::WaitEnd::Quit)
            return done() ? End::Done : End::Quit;
    }
    return End::Done;
}

void NudgedWaits::nudge() {
    for (WakeSignal* wait : std::as_const(m_waits))
        wait->wake();
}
