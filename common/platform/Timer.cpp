/*
 * Keeps a timer's interval and running state and reports each start and stop to its Clock, which
 * does the scheduling; the inner Qt timer's timeout is passed on as this object's timeout.
 */
#include "common/platform/Timer.h"

#include "common/platform/Clock.h"

Timer::Timer(Clock& clock, int intervalMs, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_interval(intervalMs) {
    m_qtTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_qtTimer, &QTimer::timeout, this, &Timer::fire);
}

Timer::~Timer() {
    if (m_active)
        m_clock.timerStopped(*this);
}

void Timer::setInterval(int ms) {
    m_interval = ms;
    if (m_active) {
        // Stopping and then starting again makes the clock begin a full new period.
        m_clock.timerStopped(*this);
        m_clock.timerStarted(*this);
    }
}

void Timer::setEnabled(bool on) {
    if (on == m_active)
        return;
    m_active = on;
    if (on)
        m_clock.timerStarted(*this);
    else
        m_clock.timerStopped(*this);
}
