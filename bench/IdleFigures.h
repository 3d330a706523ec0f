#pragma once

#include <QFile>
#include <QString>

#include <sys/resource.h>

// What an idle program costs: processor time of the whole process and its resident memory.
namespace IdleFigures {

// User plus system time of the process so far, in seconds.
inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// VmRSS of the process in KiB, or -1.
inline qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The program's time argument: seconds to stay idle, `fallback` when it is missing or no number.
inline int secondsArgument(const QStringList& arguments, int fallback) {
    bool ok = false;
    const int seconds = arguments.value(1).toInt(&ok);
    return ok && seconds > 0 ? seconds : fallback;
}

} // namespace IdleFigures
