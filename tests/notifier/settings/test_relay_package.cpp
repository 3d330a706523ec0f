/*
 * Tests the pieces the installation is built on: the check on entry names, the signature check,
 * unpacking into the program folder, and recursive delete. PackageTest writes each archive into a
 * scratch folder with writePackage and unpacks it into a TempInstall. The unpack tests take a
 * folderSnapshot before and after, to show that a refused, broken or failed package changes
 * nothing.
 */
#include "FolderSnapshot.h"
#include "PackageWriter.h"
#include "TempInstall.h"

#include "notifier/settings/PackageEntryName.h"
#include "notifier/settings/PackageSignature.h"
#include "notifier/settings/PackageUnpacker.h"
#include "notifier/settings/RecursiveDelete.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Kind = PackageEntry::Kind;

PackageEntry file(const QString& name, const QByteArray& data, bool executable = false) {
    return {name, Kind::File, data, {}, executable};
}

// Covers a folder entry, a large file, accented names inside a hidden folder, an executable,
// binary data with NUL bytes, and, last, the entry the unpacker requires.
QList<PackageEntry> goodEntries() {
    return {{u"locales"_qs, Kind::Folder, {}, {}, false},
            file(u"locales/pt-BR.pak"_qs, QByteArray(300000, 'p')),
            file(u"cache/.oculto/ção.bin"_qs, "acentos"),
            file(u"QtWebEngineProcess"_qs, "#!/bin/sh\n", true),
            file(u"icudtl.dat"_qs, QByteArray("\0\1\2\3", 4)),
            file(u"libcef.dll"_qs, "Pacote do WhatsAPP\r\nVersao=9\r\n")};
}

class PackageTest : public ::testing::Test {
protected:
    // The path is fixed, and the old file is removed first, so each call replaces the previous
    // package instead of adding to it.
    QString write(const QList<PackageEntry>& entries) {
        const QString path = scratch.filePath(u"whatsappftp.7z"_qs);
        QFile::remove(path);
        QString error;
        EXPECT_TRUE(writePackage(path, entries, error)) << error.toStdString();
        return path;
    }

    QTemporaryDir scratch;
    TempInstall install;
};

// An empty result from refusedEntryName means the name is accepted. Otherwise it holds the reason.
// Only a whole ".." element is refused, so "a..b" passes. A backslash counts as a separator, and
// any drive prefix, even "c:x", is refused.
TEST(PackageEntryName, RefusesEveryNameThatCouldLeaveTheFolder) {
    struct Case {
        const char16_t* name;
        bool safe;
    };
    const Case cases[] = {
        {u"libcef.dll", true},
        {u"locales/pt-BR.pak", true},
        {u"a..b/..c/d..", true},
        {u"./x/./y", true},
        {u"folder/", true},
        {u"ção/ñ.bin", true},
        {u"", false},
        {u"/etc/x", false},
        {u"\\x", false},
        {u"C:\\x", false},
        {u"c:x", false},
        {u"..", false},
        {u"../x", false},
        {u"a/../../x", false},
        {u"a\\..\\x", false},
        {u"a/..", false},
        {u"a/..\\b", false},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(refusedEntryName(name).isEmpty(), c.safe) << name.toStdString();
    }
}

TEST(PackageSignatureCheck, OnlyTheSignersKeyOverTheSameBytesIsAuthentic) {
    const SigningKey signer = generateSigningKey();
    const SigningKey other = generateSigningKey();
    ASSERT_FALSE(signer.privatePem.isEmpty());
    const QByteArray data = QByteArray(100000, 'z') + "fim";
    const QByteArray signature = signPackage(data, signer.privatePem);
    // The signature text ends in CRLF.
    ASSERT_TRUE(signature.endsWith("\r\n"));
    EXPECT_TRUE(checkSignature(data, signature, signer.publicBase64).authentic);

    QByteArray tampered = data;
    tampered[50000] = 'y';
    const QByteArray otherSignature = signPackage(data, other.privatePem);
    struct Case {
        const char* what;
        QByteArray data;
        QByteArray signature;
        QString key;
    };
    // Every refusal must also carry an error text, not just a false flag.
    const Case refused[] = {
        {"tampered bytes", tampered, signature, signer.publicBase64},
        {"another signer", data, otherSignature, signer.publicBase64},
        {"another key", data, signature, other.publicBase64},
        {"empty signature", data, QByteArray(), signer.publicBase64},
        {"not base64", data, "!!!!" + signature, signer.publicBase64},
        {"short signature", data, signature.left(40), signer.publicBase64},
        {"short key", data, signature, signer.publicBase64.left(20)},
        {"empty key", data, signature, QString()},
    };
    for (const Case& c : refused) {
        const SignatureCheck check = checkSignature(c.data, c.signature, c.key);
        EXPECT_FALSE(check.authentic) << c.what;
        EXPECT_FALSE(check.error.isEmpty()) << c.what;
    }
}

TEST_F(PackageTest, AGoodPackageArrivesByteForByteWithTheMarkerAndNoStaging) {
    const QString package = write(goodEntries());
    const UnpackResult result = unpackPackage(package, install.folder());
    ASSERT_EQ(result.outcome, UnpackResult::Outcome::Installed) << result.error.toStdString();
    // Five files; the folder entry is not counted.
    EXPECT_EQ(result.files, 5);
    for (const PackageEntry& entry : goodEntries()) {
        if (entry.kind == Kind::File) {
            EXPECT_EQ(install.readFile(entry.name), entry.data) << entry.name.toStdString();
        }
    }
    // Only the entry flagged executable gets the executable bit.
    EXPECT_TRUE(QFileInfo(install.path(u"QtWebEngineProcess"_qs)).isExecutable());
    EXPECT_FALSE(QFileInfo(install.path(u"icudtl.dat"_qs)).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(install.path(packageStagingName())));
}

TEST_F(PackageTest, AnUnsafeOrBrokenPackageLeavesTheFolderAsItWas) {
    install.writeFile(u"Parlomat.exe"_qs, "relay");
    install.writeFile(u"cache/keep"_qs, "profile");
    const QByteArray goodBytes = [&] {
        QFile f(write(goodEntries()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    struct Case {
        const char* what;
        QList<PackageEntry> entries;
        UnpackResult::Outcome outcome;
    };
    const QList<PackageEntry> good = goodEntries();
    // The link case is placed first, so it is refused before any regular entry could be unpacked.
    const Case cases[] = {
        {"parent element", good + QList{file(u"../x"_qs, "escape")}, UnpackResult::Outcome::Refused},
        {"absolute name", good + QList{file(u"/etc/x"_qs, "escape")}, UnpackResult::Outcome::Refused},
        {"drive letter", good + QList{file(u"C:\\x"_qs, "escape")}, UnpackResult::Outcome::Refused},
        {"link", QList{PackageEntry{u"cache"_qs, Kind::Link, {}, u"/etc"_qs, false}} + good,
         UnpackResult::Outcome::Refused},
        {"no marker", good.mid(0, good.size() - 1), UnpackResult::Outcome::Refused},
        {"staging folder", good + QList{file(packageStagingName() + u"/x", "x")},
         UnpackResult::Outcome::Refused},
    };
    const auto before = folderSnapshot(install.folder());
    for (const Case& c : cases) {
        const UnpackResult result = unpackPackage(write(c.entries), install.folder());
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_FALSE(result.error.isEmpty()) << c.what;
        EXPECT_EQ(folderSnapshot(install.folder()), before) << c.what;
    }
    // A package cut short, or one whose bytes were damaged after packing.
    const QString broken = scratch.filePath(u"broken.7z"_qs);
    // Keeps the first 40 bytes and overwrites the rest with one repeated byte. The second input is
    // the first half of the archive.
    const QByteArray damaged = QByteArray(goodBytes.left(40) + QByteArray(goodBytes.size() - 40, '\x5a'));
    for (const QByteArray& bytes : {goodBytes.left(goodBytes.size() / 2), damaged}) {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const UnpackResult result = unpackPackage(broken, install.folder());
        EXPECT_NE(result.outcome, UnpackResult::Outcome::Installed);
        EXPECT_EQ(folderSnapshot(install.folder()), before);
    }
}

TEST_F(PackageTest, ContentsAboveTheCapAreRefused) {
    const QString package = write(goodEntries());
    const auto before = folderSnapshot(install.folder());
    UnpackOptions options;
    // The cap of 200000 is below the 300000-byte file, so the contents exceed it and the error
    // names the cap.
    options.maxTotalBytes = 200000;
    const UnpackResult result = unpackPackage(package, install.folder(), options);
    EXPECT_EQ(result.outcome, UnpackResult::Outcome::Refused);
    EXPECT_TRUE(result.error.contains(u"more than 200000")) << result.error.toStdString();
    EXPECT_EQ(folderSnapshot(install.folder()), before);
}

TEST_F(PackageTest, AFailureWhileMovingIntoPlaceNeverLeavesTheMarker) {
    // A folder where the package has a file: that file cannot take its place.
    install.writeFile(u"icudtl.dat/inside"_qs, "x");
    const UnpackResult result = unpackPackage(write(goodEntries()), install.folder());
    EXPECT_EQ(result.outcome, UnpackResult::Outcome::Failed);
    // The required entry is not present, and the staging folder is gone.
    EXPECT_FALSE(QFile::exists(install.path(u"libcef.dll"_qs)));
    EXPECT_FALSE(QFileInfo::exists(install.path(packageStagingName())));
}

TEST_F(PackageTest, RecursiveDeleteEmptiesHiddenAndReadOnlyEntriesButNeverFollowsALink) {
    install.writeFile(u"cache/.hidden/deeper/.f"_qs, "x");
    install.writeFile(u"cache/plain"_qs, "x");
    QFile::setPermissions(install.path(u"cache/plain"_qs), QFileDevice::ReadOwner);
    QTemporaryDir outside;
    QFile keep(outside.filePath(u"keep"_qs));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    ASSERT_TRUE(QFile::link(outside.path(), install.path(u"cache/link"_qs)));

    EXPECT_TRUE(RecursiveDelete(install.path(u"cache"_qs)));
    EXPECT_FALSE(QFileInfo::exists(install.path(u"cache"_qs)));
    EXPECT_TRUE(QFile::exists(outside.filePath(u"keep"_qs)));
    // On a path that no longer exists it returns false.
    EXPECT_FALSE(RecursiveDelete(install.path(u"cache"_qs)));
}

} // namespace
