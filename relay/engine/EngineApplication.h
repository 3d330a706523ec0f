#pragma once

#include <QString>

#include <functional>
#include <memory>

struct EngineMessages;

// The application around the engine, as far as starting and ending sessions needs it. The program
// uses QtEngineApplication; tests put a fake in its place to see the order of a shutdown.
class EngineApplication {
public:
    // A window shown while a shutdown waits for the console; it goes when this object goes.
    class WaitWindow {
    public:
        virtual ~WaitWindow() = default;
    };

    virtual ~EngineApplication() = default;

    virtual bool isTerminating() const = 0;
    // The title of message boxes.
    virtual QString title() const = 0;
    virtual void hideMainForm() = 0;
    // Asks the application to end as soon as it can (a failed shutdown).
    virtual void requestTerminate() = 0;
    // Frees the browser runtime once the console is gone.
    virtual void releaseRuntime() = 0;
    // Runs the termination procedures and, when they agree, quits the event loop.
    virtual void terminate() = 0;
    // Shows the shutdown wait window; the user may close it only while `mayClose` says so. None
    // where the application shows no windows.
    virtual std::unique_ptr<WaitWindow> showShutdownWait(const EngineMessages& messages,
                                                         std::function<bool()> mayClose) {
        Q_UNUSED(messages);
        Q_UNUSED(mayClose);
        return nullptr;
    }
};
