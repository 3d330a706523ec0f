/*
 * Implements waits that keep the event loop running and can be ended early. Every wait runs a
 * local QEventLoop through runLoop, which registers it in m_running so that endRun (one loop) or
 * nudgeWaits (every loop, used by quit) can end it and mark it nudged. A run that ends without
 * that mark is taken to be the application exiting, and it sets m_quitting. waitUntil re-checks
 * its reasons after every run, because a nudge does not say why it came.
 */
#include "common/platform/Clock.h"

#include "common/platform/Timer.h"
#include "common/platform/WakeSignal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

Clock::WaitEnd Clock::waitUntil(WakeSignal& signal, int timeoutMs) {
    QEventLoop loop;
    // The signal and the timer end only this wait's run; endRun ignores a loop that is not
    // running.
    QObject::connect(&signal, &WakeSignal::woken, &loop, [this, &loop] { endRun(loop); });
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [this, &loop] { endRun(loop); });
    // The signal is checked before quitting and the deadline, so a signal that was raised still
    // reports Woken even when the program is quitting or time is up.
    for (;;) {
        if (signal.raised())
            return WaitEnd::Woken;
        if (m_quitting)
            return WaitEnd::Quit;
        if (deadline.hasExpired())
            return WaitEnd::TimedOut;
        if (!deadline.isForever())
            timer.start(int(qMax<qint64>(1, deadline.remainingTime())));
        if (!runLoop(loop))
            return signal.raised() ? WaitEnd::Woken : WaitEnd::Quit;
    }
}

void Clock::quit() {
    m_quitting = true;
    nudgeWaits();
}

bool Clock::runLoop(QEventLoop& loop) {
    Running running{&loop, false};
    m_running.append(&running);
    // exec() returns at once, without running events, once the application is exiting.
    loop.exec();
    m_running.removeOne(&running);
    // The result is true only when a nudge ended the run and the clock is not quitting.
    if (running.nudged || m_quitting)
        return !m_quitting;
    // Neither this clock nor the wait's own signal or deadline ended the loop: only the
    // application's exit ends every loop of the thread.
    m_quitting = true;
    return false;
}

void Clock::endRun(QEventLoop& loop) {
    // Nested waits each register a run, so the list is searched for this loop's entry.
    for (Running* running : std::as_const(m_running)) {
        if (running->loop == &loop) {
            running->nudged = true;
            loop.quit();
        }
    }
}

void Clock::nudgeWaits() {
    for (Running* running : std::as_const(m_running)) {
        running->nudged = true;
        running->loop->quit();
    }
}

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

void SystemClock::wait(int ms) {
    if (quitting())
        return;
    if (ms <= 0) {
        // Zero or negative waits only process pending events once instead of running a loop.
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, [this, &loop] { endRun(loop); });
    runLoop(loop);
}

void SystemClock::timerStarted(Timer& timer) {
    timer.qtTimer().start(timer.interval());
}

void SystemClock::timerStopped(Timer& timer) {
    timer.qtTimer().stop();
}
