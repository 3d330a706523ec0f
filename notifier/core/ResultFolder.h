#pragma once

#include "common/platform/DirectoryStamp.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// One of the relay's result folders, as the notifier watches it for files addressed to its own
// workstation. The names addressed here are kept between looks while the folder has not changed,
// so an idle watcher over thousands of results addressed to others costs a stat per look.
class ResultFolder {
public:
    explicit ResultFolder(const QString& folder);

    const QString& folder() const { return m_folder; }

    // The first file, by name with letter case ignored, whose extension (the text after its last
    // ".") equals `suffix` with letter case ignored; empty text when there is none.
    // Files that are announced but could not be marked are passed over while they stay as they
    // are: once such a file is gone, or replaced by a new result of the same name, it counts again.
    QString firstAddressedTo(const QString& suffix);
    void passOver(const QString& fileName);

private:
    bool passedOver(const QString& fileName);

    QString m_folder;
    DirectoryStamp m_stamp;
    QString m_suffix;
    QStringList m_addressed;                // files addressed to m_suffix, in name order
    QHash<QString, QDateTime> m_passedOver; // file name -> when its entry last changed then
};

// Marks an announced result F as F + "NTF", moving an older F + "NTF" to F + "NTF2" first. False
// when F could not be renamed.
bool markResultAnnounced(const QString& folder, const QString& fileName);
