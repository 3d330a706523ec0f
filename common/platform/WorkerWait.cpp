/*
 * Runs work on a jthread while the caller waits through the clock on a WakeSignal the worker
 * raises at its end. An exception from the work is captured on the worker and thrown again on the
 * caller's thread after the join.
 */
#include "common/platform/WorkerWait.h"

#include "common/platform/Clock.h"
#include "common/platform/WakeSignal.h"

#include <exception>
#include <thread>

bool runOnWorker(Clock& clock, const std::function<void(std::stop_token)>& work) {
    WakeSignal finished;
    std::exception_ptr failure;
    Clock::WaitEnd end = Clock::WaitEnd::Woken;
    {
        std::jthread worker([&work, &failure, &finished](std::stop_token stop) {
            try {
                work(stop);
            } catch (...) {
                failure = std::current_exception();
            }
            // Raised even after an exception, so the wait always ends.
            finished.wake();
        });
        end = clock.waitUntil(finished, -1);
        // Any end other than Woken means the wait was cut short, so the work is asked to stop.
        if (end != Clock::WaitEnd::Woken)
            worker.request_stop();
        // Leaving the block joins the worker: the work may use the caller's objects to its end.
    }
    // The worker has joined by now, so failure is no longer written.
    if (failure)
        std::rethrow_exception(failure);
    return end == Clock::WaitEnd::Woken;
}
