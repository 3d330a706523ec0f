#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>

class Timer;

// Where "today" and "now" come from, and how the program waits and times things. The system clock
// runs on real time; a test installs a ManualClock and moves time by hand.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }

    // Waits `ms` milliseconds while the event loop keeps running: timers fire and windows repaint
    // during the wait, so callers must tolerate being re-entered.
    virtual void wait(int ms) = 0;

    // Timers of this clock call these when they start and stop.
    virtual void timerStarted(Timer& timer) = 0;
    virtual void timerStopped(Timer& timer) = 0;
};

// Real time, real Qt timers.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    void wait(int ms) override;
    void timerStarted(Timer& timer) override;
    void timerStopped(Timer& timer) override;
};
