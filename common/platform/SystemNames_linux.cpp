/*
 * Reads the account name from the user database by id and the host name from the kernel;
 * computerName trims the host name to its part before the first dot.
 */
#include "common/platform/SystemNames.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace SystemNames {

QString userNameOf(unsigned int uid) {
    // When sysconf sets no limit it answers -1, and the buffer falls back to 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

QString userName() {
    return userNameOf(geteuid());
}

QString computerName() {
    char name[256] = {};
    // One byte less than the zeroed array, so a truncated name still ends in a terminator.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return computerNameOf(QString::fromLocal8Bit(name));
}

QString computerNameOf(const QString& hostName) {
    // "pc7.corp.lan" gives "pc7"; a name without a dot comes back whole.
    return hostName.section(u'.', 0, 0);
}

} // namespace SystemNames
