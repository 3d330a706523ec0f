#pragma once

#include "common/text/HandOffFiles.h"

#include <QDir>
#include <QStringList>

// The files of a folder in name order.
inline QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The message files waiting in the hand-off folder, without the relay's state file.
inline QStringList messagesIn(const QString& folder) {
    QStringList files = filesIn(folder);
    files.removeIf([](const QString& name) { return !HandOff::messageKindOf(name); });
    return files;
}
