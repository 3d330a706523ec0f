// The baseline for the idle notifier: a Qt program that shows the same tray icon and does nothing
// else. Usage: bench_bare_tray [seconds] [tick ms]
// With a tick, an empty timer wakes the program that often: the floor under any polling watcher.
#include "IdleFigures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

void qorvaInitResources();

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qorvaInitResources();
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QCoreApplication::arguments();
    const int seconds = IdleFigures::secondsArgument(arguments, 30);
    const int tickMs = arguments.value(2).toInt();

    QSystemTrayIcon tray(QIcon(QStringLiteral(":/pictures/tray.png")));
    tray.show();
    QTimer tick;
    if (tickMs > 0)
        tick.start(tickMs);

    const double cpuBefore = IdleFigures::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    QApplication::exec();

    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    std::printf("bare_tray seconds=%.1f tick_ms=%d cpu_percent=%.4f rss_kib=%lld\n", wallSeconds, tickMs,
                100.0 * (IdleFigures::cpuSeconds() - cpuBefore) / wallSeconds,
                static_cast<long long>(IdleFigures::residentKiB()));
    return 0;
}
