/*
 * Asks the desktop to open a local path through QDesktopServices and logs a debug line when
 * refused; explore and root are ignored.
 */
#include "notifier/tray/ExecExplorer.h"

#include "notifier/core/CoreLog.h"

#include <QDesktopServices>
#include <QUrl>

namespace {}

bool ExecExplorer(const QString& path, bool explore, bool root) {
    Q_UNUSED(explore);
    Q_UNUSED(root);
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened)
        qCDebug(lcCore) << "file manager did not open" << path;
    return opened;
}
