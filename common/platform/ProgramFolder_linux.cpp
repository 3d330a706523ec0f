/*
 * Resolves /proc/self/exe and keeps everything up to its last '/'.
 */
#include "common/platform/ProgramFolder.h"

#include <QFileInfo>

QString programFolder() {
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return exe.left(exe.lastIndexOf(u'/') + 1);
}
