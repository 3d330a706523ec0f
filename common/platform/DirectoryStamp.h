#pragma once

#include <QString>

// What a folder's own metadata says about changes to its entries: any file created, removed or
// renamed in it changes the stamp. A stamp taken within a moment of the last change is not
// trusted, since the file system's clock is coarse and a second change could carry the same time.
struct DirectoryStamp {
    qint64 inode = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool settled = false; // the last change lies far enough in the past to rely on the stamp

    bool operator==(const DirectoryStamp& other) const {
        return inode == other.inode && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
    bool isValid() const { return inode >= 0; }
};

DirectoryStamp directoryStamp(const QString& folder);
