#pragma once

#include <QObject>
#include <QTimer>

class Clock;

// A repeating timer that runs on its clock: a Qt timer under the system clock, simulated time
// under a test's ManualClock.
class Timer : public QObject {
    Q_OBJECT
public:
    Timer(Clock& clock, int intervalMs, QObject* parent = nullptr);
    ~Timer() override;

    int interval() const { return m_interval; }
    // Like the classic timers: a running timer restarts its period when the interval changes.
    void setInterval(int ms);

    bool isActive() const { return m_active; }
    void setEnabled(bool on);
    void start() { setEnabled(true); }
    void stop() { setEnabled(false); }

    // Used by the clocks.
    QTimer& qtTimer() { return m_qtTimer; }
    void fire() { emit timeout(); }

signals:
    void timeout();

private:
    Clock& m_clock;
    QTimer m_qtTimer;
    int m_interval;
    bool m_active = false;
};
