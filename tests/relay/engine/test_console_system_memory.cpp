// The memory figures of the console's hint, read from a process file system built by the test.
#include "relay/browser/SystemMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Converts the kB figures written into the fake status and meminfo files to the byte figures that
// SystemMemory returns.
constexpr qint64 kKb = 1024;

// Builds a throwaway process file tree in a temporary folder. SystemMemory is given its root in
// place of the real one, and the folder goes away with the object, so each test or case gets fresh
// files.
class FakeProc {
public:
    // If the temporary folder could not be made, every later write would fail, so the failure is
    // reported here first.
    FakeProc() { EXPECT_TRUE(m_dir.isValid()); }
    QString root() const { return m_dir.path(); }

    // The path is relative to the root and its folders are made first, so "100/status" also
    // creates "100". ASSERT_TRUE only leaves this helper, so the calling test goes on and fails
    // later, at its sums.
    void write(const QString& relative, const QByteArray& text) const {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A status file in the kernel's layout; a negative `rssKb` leaves out the VmRSS line, as for a
    // kernel thread or a zombie.
    void process(qint64 pid, qint64 parent, qint64 rssKb) const {
        // Pid and Tgid both carry the pid, and PPid carries the parent link that the tree is built
        // from. VmPeak and RssAnon differ from VmRSS, so a sum taken from the wrong field would
        // not match the expected values.
        QByteArray status = "Name:\tQtWebEngineProc\nState:\tS (sleeping)\nTgid:\t" +
                            QByteArray::number(pid) + "\nPid:\t" + QByteArray::number(pid) + "\nPPid:\t" +
                            QByteArray::number(parent) + "\nVmPeak:\t  999999 kB\n";
        if (rssKb >= 0)
            status += "VmRSS:\t  " + QByteArray::number(rssKb) + " kB\nRssAnon:\t    1 kB\n";
        status += "Threads:\t4\n";
        write(QString::number(pid) + QStringLiteral("/status"), status);
    }

private:
    QTemporaryDir m_dir;
};

TEST(ConsoleSystemMemory, SumsTheProcessAndEveryDescendantOnly) {
    FakeProc proc;
    // Pid 100 has children 101 and 103, and 101 has child 102. Pids 200 and 201 form a separate
    // tree under 1 that must not count toward 100 or 101.
    proc.process(1, 0, 5000);
    proc.process(100, 1, 200000);          // the program
    proc.process(101, 100, 30000);         // the browser's zygote
    proc.process(102, 101, 150000);        // a renderer, forked from the zygote
    proc.process(103, 100, -1);            // a zombie child
    proc.process(200, 1, 70000);           // someone else's program ...
    proc.process(201, 200, 9000);          // ... and its child
    // This process folder has no status file, so it must be skipped rather than stop the walk over
    // the other pids.
    proc.write(u"104/cmdline"_qs, "gone"); // ended between the listing and the read
    // "self" is not a number. Its status names 100 as parent with a large VmRSS, but the expected
    // sum for 100 leaves it out.
    proc.write(u"self/status"_qs, "PPid:\t100\nVmRSS:\t 123456 kB\n");

    const SystemMemory memory(proc.root());
    // 200000 + 30000 + 150000 = 380000 kB, which is 389120000 bytes.
    EXPECT_EQ(memory.processTreeResident(100), (200000 + 30000 + 150000) * kKb);
    EXPECT_EQ(memory.processTreeResident(101), (30000 + 150000) * kKb);
    // Pid 103 has no VmRSS line and no children, so its tree sums to zero instead of failing.
    EXPECT_EQ(memory.processTreeResident(103), 0);
    EXPECT_EQ(memory.processTreeResident(999), 0) << "unknown process";
}

TEST(ConsoleSystemMemory, MachineFiguresFromMeminfo) {
    struct Case {
        const char* what;
        QByteArray meminfo;
        qint64 totalKb;
        qint64 availableKb;
        int load;
    };
    // Worked loads: (16000000 − 4000000) / 16000000 gives 75. (3000 − 1001) / 3000 is 66.6,
    // truncated to 66. Without MemAvailable, the free, buffers and cached figures add to 2000,
    // giving 75. An estimate above the total is capped at the total, giving 0. A missing total
    // zeroes all three figures.
    const QList<Case> cases{
        {"current kernel",
         "MemTotal:       16000000 kB\nMemFree:  1000000 kB\nMemAvailable:    4000000 kB\n"
         "Buffers:  10 kB\nCached:  2000000 kB\n",
         16000000, 4000000, 75},
        {"load rounds down", "MemTotal: 3000 kB\nMemAvailable: 1001 kB\n", 3000, 1001, 66},
        {"old kernel without an estimate",
         "MemTotal: 8000 kB\nMemFree: 1000 kB\nBuffers: 500 kB\nCached: 500 kB\n", 8000, 2000, 75},
        {"estimate above the total", "MemTotal: 8000 kB\nMemAvailable: 9000 kB\n", 8000, 8000, 0},
        {"no total", "MemFree: 1000 kB\nMemAvailable: 1000 kB\n", 0, 0, 0},
        {"empty file", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        FakeProc proc;
        proc.write(u"meminfo"_qs, c.meminfo);
        const SystemMemory::Machine m = SystemMemory(proc.root()).machine();
        EXPECT_EQ(m.totalBytes, c.totalKb * kKb) << c.what;
        EXPECT_EQ(m.availableBytes, c.availableKb * kKb) << c.what;
        EXPECT_EQ(m.loadPercent, c.load) << c.what;
    }
    // A root that does not exist yields a zero total rather than an error.
    EXPECT_EQ(SystemMemory(u"/nonexistent-proc"_qs).machine().totalBytes, 0);
}

// Reads the real process files of the machine running the test, so only bounds are checked, not
// exact figures.
TEST(ConsoleSystemMemory, ThisMachineGivesPlausibleFigures) {
    const SystemMemory memory;
    const qint64 own = memory.processTreeResident(QCoreApplication::applicationPid());
    const SystemMemory::Machine m = memory.machine();
    EXPECT_GT(own, 1024 * 1024) << "a Qt program holds more than a megabyte";
    EXPECT_GT(m.totalBytes, own);
    EXPECT_GT(m.availableBytes, 0);
    EXPECT_LE(m.availableBytes, m.totalBytes);
    EXPECT_GE(m.loadPercent, 0);
    EXPECT_LE(m.loadPercent, 100);
}

} // namespace
