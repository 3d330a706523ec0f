/*
 * Tests runOnWorker and Clock::waitUntil. ManualClock cases only move time when the test advances
 * it, while the exit case uses SystemClock and a real event loop. holdUntilStopped blocks the
 * worker until its stop token is raised, after queueing a callback onto the test's thread that
 * quits the clock or the application. That callback can only run while the caller waits inside
 * runOnWorker.
 */
#include "ManualClock.h"

#include "common/platform/Clock.h"
#include "common/platform/WakeSignal.h"
#include "common/platform/WorkerWait.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace {

// Holds the worker until its stop token is raised, after running `before` on the UI thread.
void holdUntilStopped(std::stop_token stop, QObject& uiThread, const std::function<void()>& before,
                      bool& sawStop) {
    // Queued so that before runs on uiThread's thread from the event loop the waiting caller
    // spins, not on the worker.
    QMetaObject::invokeMethod(&uiThread, before, Qt::QueuedConnection);
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    (void)stopped.wait(lock, stop, [] { return false; });
    sawStop = stop.stop_requested();
}

} // namespace

TEST(WorkerWait, WakesOnTheWorkersEndWithoutMovingTheClock) {
    ManualClock clock;
    const QDateTime start = clock.now();
    int answer = 0;
    // True when the work ends on its own.
    EXPECT_TRUE(runOnWorker(clock, [&answer](std::stop_token) { answer = 42; }));
    EXPECT_EQ(answer, 42);
    // No slices of waiting: the work's end alone woke the caller.
    EXPECT_EQ(clock.waited(), 0);
    EXPECT_EQ(clock.now(), start);
}

TEST(WorkerWait, AnExceptionOnTheWorkerReachesTheCaller) {
    ManualClock clock;
    EXPECT_THROW(runOnWorker(clock, [](std::stop_token) { throw std::runtime_error("disk gone"); }),
                 std::runtime_error);
}

TEST(WorkerWait, QuitRaisesTheStopTokenAndWaitsForTheWorkToEnd) {
    ManualClock clock;
    QObject uiThread;
    bool sawStop = false;
    bool ended = false;
    const bool finished = runOnWorker(clock, [&](std::stop_token stop) {
        holdUntilStopped(
            stop, uiThread, [&clock] { clock.quit(); }, sawStop);
        ended = true;
    });
    // False because the quit, not the work, ended the wait; ended shows the caller still waited
    // for the work to finish.
    EXPECT_FALSE(finished);
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(ended);
    // From now on nothing waits.
    WakeSignal never;
    // After quit the clock returns Quit at once, even for a signal that is never raised.
    EXPECT_EQ(clock.waitUntil(never, -1), Clock::WaitEnd::Quit);
    clock.wait(1000);
    EXPECT_EQ(clock.waited(), 0);
}

TEST(WorkerWait, TheApplicationsExitEndsTheWaitAndLaterWaits) {
    SystemClock clock;
    QObject uiThread;
    bool sawStop = false;
    bool finished = true;
    // Started from inside the event loop so the queued QCoreApplication::exit runs while
    // runOnWorker waits.
    QTimer::singleShot(0, &uiThread, [&] {
        finished = runOnWorker(clock, [&](std::stop_token stop) {
            holdUntilStopped(
                stop, uiThread, [] { QCoreApplication::exit(0); }, sawStop);
        });
    });
    QCoreApplication::exec();
    EXPECT_FALSE(finished);
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(clock.quitting());
}

TEST(ClockWaitUntil, EndsOnTheSignalOrOnTheDeadlineOfTheClock) {
    ManualClock clock;
    QObject uiThread;
    {
        // Raised by a callback on the caller's own thread, during the wait.
        WakeSignal signal;
        // A zero-delay timer fires only if waitUntil processes events on this thread.
        QTimer::singleShot(0, &uiThread, [&signal] { signal.wake(); });
        EXPECT_EQ(clock.waitUntil(signal, 30'000), Clock::WaitEnd::Woken);
    }
    {
        // Time moves only when the test moves it; a signal raised before the wait counts.
        WakeSignal signal;
        signal.wake();
        // With a deadline of 0, a signal raised earlier still counts as Woken.
        EXPECT_EQ(clock.waitUntil(signal, 0), Clock::WaitEnd::Woken);
    }
    {
        WakeSignal never;
        const QDateTime start = clock.now();
        // The first advance leaves the clock 1 ms short of the deadline, so the wait goes on. The
        // second reaches exactly 30,000 ms, giving TimedOut.
        QTimer::singleShot(0, &uiThread, [&clock] { clock.advance(29'999); });
        QTimer::singleShot(0, &uiThread, [&clock] { clock.advance(1); });
        EXPECT_EQ(clock.waitUntil(never, 30'000), Clock::WaitEnd::TimedOut);
        EXPECT_EQ(start.msecsTo(clock.now()), 30'000);
    }
}
