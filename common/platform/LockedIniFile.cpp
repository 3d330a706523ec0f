/*
 * Runs IniFile::update while holding a QLockFile named after the file; the lock is released when
 * it goes out of scope after the update returns.
 */
#include "common/platform/LockedIniFile.h"

#include "common/platform/IniFile.h"

#include <QDir>
#include <QLockFile>

namespace LockedIniFile {

QString lockPath(const QString& path) {
    return path + QStringLiteral(".lock");
}

bool update(const QString& path, const std::function<void(QStringList& lines)>& edit, QString* error) {
    QLockFile lock(lockPath(path));
    // LockFailedError means another process still holds the lock after the wait; any other failure
    // is reported as a lock file that could not be created.
    if (!lock.tryLock(kLockWaitMs)) {
        if (error)
            *error = lock.error() == QLockFile::LockFailedError
                         ? QStringLiteral(u"o arquivo está em uso por outro programa")
                         : QStringLiteral(u"não foi possível criar a trava %1")
                               .arg(QDir::toNativeSeparators(lockPath(path)));
        return false;
    }
    return IniFile::update(path, edit, error);
}

bool write(const QString& path, const QString& section, const QString& key, const QString& value,
           QString* error) {
    return update(
        path, [&](QStringList& lines) { IniFile::setValueIn(lines, section, key, value); }, error);
}

} // namespace LockedIniFile
