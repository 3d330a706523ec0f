#include "common/platform/Clock.h"

#include "common/platform/Timer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

void SystemClock::wait(int ms) {
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void SystemClock::timerStarted(Timer& timer) {
    timer.qtTimer().start(timer.interval());
}

void SystemClock::timerStopped(Timer& timer) {
    timer.qtTimer().stop();
}
