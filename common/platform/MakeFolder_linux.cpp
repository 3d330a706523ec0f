/*
 * Creates a folder with mkdir, first only its last level and then, on failure, the missing parents
 * recursively. An existing entry counts only when it is a folder, and the final error number is
 * turned into the system's text.
 */
#include "common/platform/MakeFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>

namespace {

bool isFolder(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One level; 0 or the system's error number.
int makeOne(const QByteArray& path) {
    if (::mkdir(path.constData(), 0777) == 0)
        return 0;
    const int error = errno;
    if (error == EEXIST)
        return isFolder(path) ? 0 : ENOTDIR;
    return error;
}

// The missing levels above `path`, then `path` itself.
int makeWhole(const QByteArray& path) {
    const int error = makeOne(path);
    if (error != ENOENT)
        return error;
    const int slash = path.lastIndexOf('/');
    // Stops at the root or at a name without '/': with nothing above to create, ENOENT stands.
    if (slash <= 0)
        return error;
    if (const int parentError = makeWhole(path.left(slash)))
        return parentError;
    return makeOne(path);
}

} // namespace

QString makeFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    int error = makeOne(native);
    if (error != 0)
        error = makeWhole(native);
    return error == 0 ? QString() : qt_error_string(error);
}
