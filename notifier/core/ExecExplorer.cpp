/*
 * Opens path with the desktop's default handler, ignoring explore and root, and logs at debug
 * level when it cannot be opened.
 */
#include "notifier/core/ExecExplorer.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QUrl>

namespace {
Q_LOGGING_CATEGORY(lcExplorer, "qorva.notifier.core")
}

bool ExecExplorer(const QString& path, bool explore, bool root) {
    Q_UNUSED(explore);
    Q_UNUSED(root);
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened)
        qCDebug(lcExplorer) << "file manager did not open" << path;
    return opened;
}
