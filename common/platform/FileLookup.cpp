#include "common/platform/FileLookup.h"

#include <QDir>
#include <QFileInfo>

QString findFileIgnoringCase(const QString& folder, const QString& name) {
    if (QFileInfo::exists(folder + name))
        return folder + name;
    // Compared by hand: a name filter would read "[" or "*" in a name as a pattern.
    const QStringList entries =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder + entry;
    }
    return folder + name;
}
