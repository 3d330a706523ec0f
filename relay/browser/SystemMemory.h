#pragma once

#include <QString>
#include <QtGlobal>

// The memory figures that the console shows when pointed at: what the program holds together with
// the browser processes it started, and the machine's physical memory. Read fresh on every call.
class SystemMemory {
public:
    struct Machine {
        qint64 totalBytes = 0;
        qint64 availableBytes = 0;
        // Share of physical memory in use, 0 to 100.
        int loadPercent = 0;
    };

    // `procRoot` is where the kernel's process file system is mounted; tests hand a folder of their
    // own built in its layout.
    explicit SystemMemory(QString procRoot = QStringLiteral("/proc"));

    // Resident memory of process `pid` and of every process descended from it (the browser's
    // helpers are children and grandchildren of the program), in bytes; 0 when `pid` is unknown.
    qint64 processTreeResident(qint64 pid) const;
    // Zeroes when the figures cannot be read.
    Machine machine() const;

    // Hands the heap's free pages back to the system, as the allocator keeps them for later.
    static void releaseFreeHeap();

private:
    QString m_procRoot;
};
