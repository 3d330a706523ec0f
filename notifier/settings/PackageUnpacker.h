#pragma once

#include <QString>

#include <atomic>

// Unpacks the relay package into the program folder without ever leaving a half-installed relay:
// every entry is checked and written into a staging folder inside the program folder first, then
// the files are moved into place with the marker "libcef.dll" last, and the staging folder is
// removed whatever happened. Names that could leave the folder, links, devices and packages whose
// contents exceed the size cap refuse the whole package.
struct UnpackResult {
    enum class Outcome {
        Installed,
        Refused, // the package itself is unacceptable: nothing was moved into place
        Failed,  // reading or writing went wrong
        Cancelled,
    };
    Outcome outcome = Outcome::Failed;
    QString error;
    qint64 files = 0;
    qint64 bytes = 0;
};

struct UnpackOptions {
    qint64 maxTotalBytes = 2LL * 1024 * 1024 * 1024;
    // Checked between entries and blocks; set from another thread to stop.
    const std::atomic_bool* cancel = nullptr;
};

// `archivePath` is the package, `programFolder` the folder with a trailing "/".
UnpackResult unpackPackage(const QString& archivePath, const QString& programFolder,
                           const UnpackOptions& options = {});

// The staging folder's name inside the program folder.
QString packageStagingName();
