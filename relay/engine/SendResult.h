#pragma once

#include <functional>
#include <utility>

// What became of a text or file handed to the engine for sending.
enum class TSendResult {
    Taken,       // the page ran the send call (and the script, where it answers, took the message)
    Refused,     // the engine refused it before the page saw it (bad number, no text, no file)
    PageRefused, // the script answered that it did not take the message
    NotTaken,    // it never ran in the page: no console, no connection, the page went away
};
using TSendDone = std::function<void(TSendResult)>;

// Hands a send's result to its handler exactly once: the first result given, or NotTaken when the
// last owner lets it go unanswered (the command was dropped, the page was destroyed). Shared by
// the closures that carry a send through the engine's timer and into the console.
class SendDoneOnce {
public:
    explicit SendDoneOnce(TSendDone done)
        : m_done(std::move(done)) {}
    ~SendDoneOnce() { finish(TSendResult::NotTaken); }
    SendDoneOnce(const SendDoneOnce&) = delete;
    SendDoneOnce& operator=(const SendDoneOnce&) = delete;

    void finish(TSendResult result) {
        if (!m_done)
            return;
        const TSendDone done = std::exchange(m_done, nullptr);
        done(result);
    }

private:
    TSendDone m_done;
};
