#pragma once

// Memory and processor time of a browser started by BrowserProcess: its process group (the browser
// and the helpers it forks keep the group) together with anything else below the browser, read
// from /proc. PSS divides shared pages among their sharers, so the sum over the browser's
// processes counts their shared libraries once.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QtGlobal>

#include <unistd.h>

namespace BrowserGroupFigures {

struct Stat {
    qint64 parent = 0;
    qint64 group = 0;
    qint64 ticks = 0; // user + system
    qint64 started = 0;
};

// "pid (name) state ppid pgrp ... utime stime ... starttime": the name may hold blanks and
// parentheses, so the fields are counted from the last ')'.
inline bool readStat(qint64 pid, Stat& stat) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 20)
        return false;
    stat.parent = f[1].toLongLong();
    stat.group = f[2].toLongLong();
    stat.ticks = f[11].toLongLong() + f[12].toLongLong();
    stat.started = f[19].toLongLong();
    return true;
}

// Every process of the group `leader` or below `leader`, with its figures.
inline QMap<qint64, Stat> processes(qint64 leader) {
    QMap<qint64, Stat> all;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        Stat stat;
        if (isPid && readStat(pid, stat))
            all.insert(pid, stat);
    }
    QMap<qint64, Stat> found;
    QSet<qint64> below{leader};
    bool grew = true;
    while (grew) {
        grew = false;
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (!below.contains(it.key()) && below.contains(it->parent)) {
                below.insert(it.key());
                grew = true;
            }
        }
    }
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (it->group == leader || below.contains(it.key()))
            found.insert(it.key(), *it);
    }
    return found;
}

// A "Name: <n> kB" line of a /proc file; -1 when absent.
inline qint64 kibField(const QString& path, const QByteArray& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(QByteArray(name + ':')))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

struct Memory {
    qint64 pssKiB = 0;
    qint64 rssKiB = 0;
    int processes = 0;
};

inline Memory memory(const QList<qint64>& pids) {
    Memory m;
    for (qint64 pid : pids) {
        const qint64 pss = kibField(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss");
        const qint64 rss = kibField(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS");
        if (pss < 0 || rss < 0)
            continue; // gone meanwhile
        m.pssKiB += pss;
        m.rssKiB += rss;
        ++m.processes;
    }
    return m;
}

// Processor time used between two readings of processes(): a process that began in between counts
// with all its time.
inline qint64 ticksBetween(const QMap<qint64, Stat>& before, const QMap<qint64, Stat>& after) {
    qint64 ticks = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto earlier = before.constFind(it.key());
        ticks += earlier != before.cend() && earlier->started == it->started ? it->ticks - earlier->ticks
                                                                             : it->ticks;
    }
    return ticks;
}

inline double ticksPerSecond() {
    return double(::sysconf(_SC_CLK_TCK));
}

} // namespace BrowserGroupFigures
