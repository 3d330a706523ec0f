#pragma once

#include <QString>

// Why the relay package was not installed, and the words the user is shown for it.
struct PackageFailure {
    enum class Reason {
        // Fetching.
        Network,
        Timeout,
        Certificate,
        ServerAnswer,
        TooLarge,
        DiskFull,
        Storage,
        // The signature.
        NoSignature,
        NotAuthentic,
        // The package's contents, refused.
        UnsafeName,
        NotAFile,
        NoMarker,
        Damaged,
        ContentsTooLarge,
        // Moving it into place.
        InstallDiskFull,
        InstallStorage,
    };
    Reason reason = Reason::Network;
    long httpStatus = 0;
    qint64 limitBytes = 0;
    // The file or entry concerned.
    QString name;
    // The folder written to, in the system's notation.
    QString folder;
    // Where files that could not be put back were left; empty when everything was put back.
    QString keptBackup;
};

// The message box text, in Portuguese, naming the reason.
QString packageFailureText(const PackageFailure& failure);
