#pragma once

#include <functional>
#include <stop_token>

class Clock;

// Runs `work` on a worker thread and waits for it through `clock` (Clock::waitUntil), the event loop
// running, woken by the work's end. When the program is asked to quit meanwhile, the work's stop
// token is raised and the call blocks, without the event loop, until the work returns: work that
// can take long watches the token. An exception thrown by the work is thrown again here. True when
// the work ran to its end undisturbed; false when quitting cut it short.
bool runOnWorker(Clock& clock, const std::function<void(std::stop_token)>& work);
