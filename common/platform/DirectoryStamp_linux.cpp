/*
 * Stats the folder and fills a stamp with its inode and both change times in nanoseconds; a failed
 * stat yields the default stamp, which is invalid because its inode is -1.
 */
#include "common/platform/DirectoryStamp.h"

#include <QFile>

#include <sys/stat.h>
#include <time.h>

namespace {
constexpr qint64 kSettleNs = 2'000'000'000;

qint64 toNs(const timespec& t) {
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
} // namespace

DirectoryStamp directoryStamp(const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    DirectoryStamp stamp;
    stamp.inode = qint64(st.st_ino);
    stamp.modifiedNs = toNs(st.st_mtim);
    stamp.changedNs = toNs(st.st_ctim);
    const qint64 last = qMax(stamp.modifiedNs, stamp.changedNs);
    // Settled only when more than 2 s have passed since the later of the two times: a change at
    // 10.0 s read at 11.5 s is not settled.
    stamp.settled = toNs(now) - last > kSettleNs;
    return stamp;
}
