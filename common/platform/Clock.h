#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>

class QEventLoop;
class Timer;
class WakeSignal;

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

    enum class WaitEnd { Woken, TimedOut, Quit };
    // Runs the event loop until `signal` is raised, `timeoutMs` have passed (negative: no limit) or
    // the program is asked to quit, whichever comes first. Nothing polls: the signal, the deadline
    // and quit() each end the wait directly. Callers must tolerate being re-entered, as for wait().
    virtual WaitEnd waitUntil(WakeSignal& signal, int timeoutMs);

    // The program is ending: the waits in progress end at once, and later ones do not wait. An
    // application that exits while a wait runs has the same effect.
    void quit();
    bool quitting() const { return m_quitting; }

    // Timers of this clock call these when they start and stop.
    virtual void timerStarted(Timer& timer) = 0;
    virtual void timerStopped(Timer& timer) = 0;

protected:
    // One run of the event loop for a wait, ended by endRun(), nudgeWaits() or quit(). False when
    // the application's own exit ended it, which from then on counts as quitting.
    bool runLoop(QEventLoop& loop);
    // Ends the run of `loop` so that its wait checks again why it waits; nothing when it is not
    // running.
    void endRun(QEventLoop& loop);
    // Ends every run in progress.
    void nudgeWaits();

private:
    struct Running {
        QEventLoop* loop;
        bool nudged;
    };
    QList<Running*> m_running;
    bool m_quitting = false;
};

// Real time, real Qt timers.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    void wait(int ms) override;
    void timerStarted(Timer& timer) override;
    void timerStopped(Timer& timer) override;
};
