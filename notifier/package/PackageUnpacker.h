#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

class QFile;

// Unpacks the relay package into the program folder without ever leaving a half-installed relay:
// every entry is checked and written into a staging folder inside the program folder first, then
// the files are moved into place with the marker "libcef.dll" last. A file that was there is moved
// aside first and put back when a later one cannot take its place, so a failed installation leaves
// the folder as it was. Names that could leave the folder, links, devices and packages whose
// contents exceed the size cap refuse the whole package.
struct UnpackResult {
    enum class Outcome {
        Installed,
        Refused, // the package itself is unacceptable: nothing was moved into place
        Failed,  // reading or writing went wrong
        Cancelled,
    };
    // What exactly went wrong, for the user's message.
    enum class Problem {
        None,
        UnsafeName, // `name` would land outside the program folder
        NotAFile,   // `name` is a link, a device or the like
        NoMarker,
        Damaged,
        TooLarge, // the contents exceed the cap
        DiskFull,
        Storage, // `name` could not be written or moved into place
    };
    Outcome outcome = Outcome::Failed;
    Problem problem = Problem::None;
    QString name;
    // The details in the system's words, for the log.
    QString error;
    // Files that could not be put back after a failure stay in the backup folder (empty when none).
    QString keptBackup;
    qint64 files = 0;
    qint64 bytes = 0;
};

struct UnpackOptions {
    qint64 maxTotalBytes = 2LL * 1024 * 1024 * 1024;
    // Checked between entries and blocks; set from another thread to stop.
    const std::atomic_bool* cancel = nullptr;
};

// The staging folder inside the program folder: emptied when made, removed when destroyed.
class PackageStaging {
public:
    explicit PackageStaging(const QString& programFolder);
    ~PackageStaging();
    PackageStaging(const PackageStaging&) = delete;
    PackageStaging& operator=(const PackageStaging&) = delete;

    bool isValid() const { return m_valid; }
    // With a trailing "/".
    QString folder() const { return m_folder; }
    // The text of the staged marker; empty when there is none.
    QByteArray marker() const;

private:
    QString m_folder;
    bool m_valid = false;
};

// Reads every entry of `archive` (open for reading, positioned anywhere) into `staging`.
UnpackResult extractPackage(QFile& archive, const PackageStaging& staging, const UnpackOptions& options = {});

// Moves what `staging` holds into `programFolder` (with a trailing "/"), the marker last.
UnpackResult placePackage(const PackageStaging& staging, const QString& programFolder);

// Both steps, for callers that ask nothing in between.
UnpackResult unpackPackage(QFile& archive, const QString& programFolder, const UnpackOptions& options = {});

// The staging and backup folders' names inside the program folder.
QString packageStagingName();
QString packageBackupName();
