#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Builds and signs relay packages: the supplier's release step, the demo and the tests use it.
struct PackageEntry {
    enum class Kind { File, Folder, Link };
    QString name;
    Kind kind = Kind::File;
    QByteArray data;    // a file's bytes
    QString linkTarget; // a link's target
    bool executable = false;
};

// Writes a 7z archive holding `entries` in their order; false and `error` on failure.
bool writePackage(const QString& path, const QList<PackageEntry>& entries, QString& error);

// Every file and folder below `folder`, names relative to it with "/", folders first.
QList<PackageEntry> entriesOfFolder(const QString& folder, QString& error);

// The marker "libcef.dll" of a package: what the package holds and its version.
PackageEntry markerEntry(const QString& version, const QList<PackageEntry>& contents);

struct SigningKey {
    QByteArray privatePem;
    QString publicBase64; // the 32 raw public bytes in base64, as "ChavePacote" wants it
};

// A fresh Ed25519 key pair.
SigningKey generateSigningKey();
// The public half of a PEM private key; empty when it is not an Ed25519 key.
QString publicKeyOf(const QByteArray& privatePem);
// One line of base64 of the 64-byte Ed25519 signature of `data`, ending in a line end; empty on failure.
QByteArray signPackage(const QByteArray& data, const QByteArray& privatePem);
