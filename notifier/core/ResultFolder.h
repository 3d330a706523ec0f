#pragma once

#include "common/platform/DirectoryStamp.h"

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
    // Files that are announced but could not be marked are passed over from then on.
    QString firstAddressedTo(const QString& suffix);
    void passOver(const QString& fileName) { m_passedOver << fileName; }

private:
    QString m_folder;
    DirectoryStamp m_stamp;
    QString m_suffix;
    QStringList m_addressed; // files addressed to m_suffix, in name order
    QStringList m_passedOver;
};

// Marks an announced result F as F + "NTF", moving an older F + "NTF" to F + "NTF2" first. False
// when F could not be renamed.
bool markResultAnnounced(const QString& folder, const QString& fileName);
