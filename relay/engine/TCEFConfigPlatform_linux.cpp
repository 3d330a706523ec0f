/*
 * Answers the runtime configuration's questions about the process on Linux, from /proc/self/exe
 * and the effective user id.
 */
#include "relay/engine/TCEFConfigPlatform.h"

#include <QFileInfo>

#include <unistd.h>

namespace TCEFConfigPlatform {

QString runningProgramFile() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

bool runningAsRoot() {
    return geteuid() == 0;
}

} // namespace TCEFConfigPlatform
