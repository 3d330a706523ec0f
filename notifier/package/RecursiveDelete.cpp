/*
 * Removes a folder tree bottom-up: the given folder is checked on its own, made fully accessible
 * to its owner, and emptied entry by entry, descending into real sub-folders. Links are removed
 * and never followed, and the final rmdir decides the result.
 */
#include "notifier/package/RecursiveDelete.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr QFileDevice::Permissions kOwnerAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                               QFileDevice::WriteUser | QFileDevice::ExeUser;

} // namespace

bool RecursiveDelete(const QString& folder) {
    // Trailing slashes are cut so that QFileInfo sees the folder's own path and can tell a link to
    // a folder from a folder; at least one character is kept, so "/" stays "/".
    QString bare = folder;
    while (bare.size() > 1 && bare.endsWith(u'/'))
        bare.chop(1);
    const QString path = bare + u'/';
    const QFileInfo info(bare);
    if (info.isSymLink() || !info.isDir())
        return false;
    // Without owner read, write and execute on the folder, its entries could not be listed or
    // removed.
    QFile::setPermissions(path, QFile::permissions(path) | kOwnerAll);
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            // The sub-folder's own result is ignored: anything left in it keeps this folder
            // non-empty, so the rmdir below fails and reports it.
            RecursiveDelete(entry.absoluteFilePath());
        } else {
            // Permissions are not touched on a link, since setting them would change its target
            // instead.
            if (!entry.isSymLink())
                QFile::setPermissions(entry.absoluteFilePath(), QFile::permissions(entry.absoluteFilePath()) |
                                                                    QFileDevice::WriteOwner |
                                                                    QFileDevice::WriteUser);
            QFile::remove(entry.absoluteFilePath());
        }
    }
    return QDir().rmdir(path);
}
