/*
 * Counts the files in the folder whose names HandOff::messageKindOf accepts, and tracks the
 * earliest last-modified time among them; subfolders are not listed.
 */
#include "notifier/core/WaitingMessages.h"

#include "common/text/HandOffFiles.h"

#include <QDir>
#include <QFileInfo>

WaitingMessages WaitingMessages::in(const QString& handOffFolder) {
    WaitingMessages waiting;
    const QFileInfoList files = QDir(handOffFolder).entryInfoList(QDir::Files);
    for (const QFileInfo& file : files) {
        if (!HandOff::messageKindOf(file.fileName()))
            continue;
        ++waiting.count;
        const QDateTime written = file.lastModified();
        if (!waiting.oldest.isValid() || written < waiting.oldest)
            waiting.oldest = written;
    }
    return waiting;
}
