#include "relay/browser/SystemMemory.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>

#include <malloc.h>

namespace {

struct ProcessEntry {
    qint64 parent = 0;
    qint64 residentBytes = 0;
};

QByteArray readProcFile(const QString& path) {
    // Files under /proc report a size of 0: read until the end instead of trusting it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The number after "Key:" in a "Key: value [kB]" listing; -1 when the key is missing.
qint64 fieldValue(const QByteArray& listing, const QByteArray& key) {
    for (const QByteArray& line : listing.split('\n')) {
        if (!line.startsWith(key) || line.size() <= key.size() || line.at(key.size()) != ':')
            continue;
        const QList<QByteArray> words = line.mid(key.size() + 1).simplified().split(' ');
        bool ok = false;
        const qint64 value = words.value(0).toLongLong(&ok);
        return ok ? value : -1;
    }
    return -1;
}

} // namespace

SystemMemory::SystemMemory(QString procRoot)
    : m_procRoot(std::move(procRoot)) {}

qint64 SystemMemory::processTreeResident(qint64 pid) const {
    QHash<qint64, ProcessEntry> processes;
    QHash<qint64, QList<qint64>> children;
    const QStringList names = QDir(m_procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool numeric = false;
        const qint64 id = name.toLongLong(&numeric);
        if (!numeric)
            continue;
        // A process may end between the listing and the read; it simply does not count.
        const QByteArray status = readProcFile(m_procRoot + u'/' + name + QStringLiteral("/status"));
        if (status.isEmpty())
            continue;
        ProcessEntry entry;
        entry.parent = fieldValue(status, "PPid");
        // Kernel threads and zombies have no resident set line.
        entry.residentBytes = qMax<qint64>(0, fieldValue(status, "VmRSS")) * 1024;
        processes.insert(id, entry);
        children[entry.parent].append(id);
    }
    if (!processes.contains(pid))
        return 0;

    qint64 total = 0;
    QSet<qint64> seen;
    QList<qint64> pending{pid};
    while (!pending.isEmpty()) {
        const qint64 id = pending.takeLast();
        // Guards against a parent link that loops back, as a reused process number could give.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        total += processes.value(id).residentBytes;
        pending += children.value(id);
    }
    return total;
}

SystemMemory::Machine SystemMemory::machine() const {
    const QByteArray info = readProcFile(m_procRoot + QStringLiteral("/meminfo"));
    Machine figures;
    const qint64 totalKb = fieldValue(info, "MemTotal");
    if (totalKb <= 0)
        return figures;
    qint64 availableKb = fieldValue(info, "MemAvailable");
    if (availableKb < 0) {
        // Kernels before 3.14 give no estimate of their own; free memory plus the page cache is
        // the usual stand-in.
        availableKb = qMax<qint64>(0, fieldValue(info, "MemFree")) +
                      qMax<qint64>(0, fieldValue(info, "Buffers")) +
                      qMax<qint64>(0, fieldValue(info, "Cached"));
    }
    availableKb = qBound<qint64>(0, availableKb, totalKb);
    figures.totalBytes = totalKb * 1024;
    figures.availableBytes = availableKb * 1024;
    figures.loadPercent = int((totalKb - availableKb) * 100 / totalKb);
    return figures;
}

void SystemMemory::releaseFreeHeap() {
    ::malloc_trim(0);
}
