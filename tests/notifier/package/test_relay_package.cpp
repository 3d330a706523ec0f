/*
 * Tests the pieces beneath the installation one at a time: checks on entry names and signatures,
 * unpacking into an install folder with rollback, parsing the marker's version, the failure texts
 * and recursive delete. PackageTest writes an archive into a scratch folder with writePackage and
 * unpacks it into a TempInstall through an open file handle. Most checks compare folder snapshots
 * taken before and after, to show that a refused or failed unpack leaves the folder unchanged.
 */
#include "FolderSnapshot.h"
#include "PackageWriter.h"
#include "TempInstall.h"

#include "notifier/package/PackageEntryName.h"
#include "notifier/package/PackageFailure.h"
#include "notifier/package/PackageMarker.h"
#include "notifier/package/PackageSignature.h"
#include "notifier/package/PackageUnpacker.h"
#include "notifier/package/RecursiveDelete.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Kind = PackageEntry::Kind;

// Entries are files and not executable unless asked.
PackageEntry file(const QString& name, const QByteArray& data, bool executable = false) {
    return {name, Kind::File, data, {}, executable};
}

// Covers a non-ASCII name inside a hidden folder, an executable script, binary data with a zero
// byte and, last, the marker: five files and one folder.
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
    // Always the same name, and any old copy is removed first so each call starts from no file;
    // the path is returned even when writing failed, with the error recorded.
    QString write(const QList<PackageEntry>& entries) {
        const QString path = scratch.filePath(u"whatsappftp.7z"_qs);
        QFile::remove(path);
        QString error;
        EXPECT_TRUE(writePackage(path, entries, error)) << error.toStdString();
        return path;
    }

    // Passes the open file, not the path, to unpackPackage.
    UnpackResult unpack(const QString& path, const UnpackOptions& options = {}) {
        QFile archive(path);
        EXPECT_TRUE(archive.open(QIODevice::ReadOnly)) << path.toStdString();
        return unpackPackage(archive, install.folder(), options);
    }

    QTemporaryDir scratch;
    TempInstall install;
};

// Relative names that stay inside the folder pass. Empty, absolute, drive-letter (with or without
// a separator) and backslash-rooted names fail, as does any whole .. element under either
// separator; a..b shows that dots inside a longer element are fine.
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
        // An empty result means the name was accepted; otherwise it holds the reason.
        EXPECT_EQ(refusedEntryName(name).isEmpty(), c.safe) << name.toStdString();
    }
}

TEST(PackageSignatureCheck, OnlyTheSignersKeyOverTheSameBytesIsAuthentic) {
    const SigningKey signer = generateSigningKey();
    const SigningKey other = generateSigningKey();
    ASSERT_FALSE(signer.privatePem.isEmpty());
    const QByteArray data = QByteArray(100000, 'z') + "fim";
    const QByteArray signature = signPackage(data, signer.privatePem);
    // signPackage output ends with CRLF, and checkSignature accepts it in that form.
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
    // Every refusal must also carry a non-empty error.
    for (const Case& c : refused) {
        const SignatureCheck check = checkSignature(c.data, c.signature, c.key);
        EXPECT_FALSE(check.authentic) << c.what;
        EXPECT_FALSE(check.error.isEmpty()) << c.what;
    }
}

TEST_F(PackageTest, AGoodPackageArrivesByteForByteWithTheMarkerAndNoStaging) {
    const UnpackResult result = unpack(write(goodEntries()));
    ASSERT_EQ(result.outcome, UnpackResult::Outcome::Installed) << result.error.toStdString();
    // Five file entries; the folder entry is not counted.
    EXPECT_EQ(result.files, 5);
    for (const PackageEntry& entry : goodEntries()) {
        if (entry.kind == Kind::File) {
            EXPECT_EQ(install.readFile(entry.name), entry.data) << entry.name.toStdString();
        }
    }
    // The executable flag on an entry has to reach the unpacked file.
    EXPECT_TRUE(QFileInfo(install.path(u"QtWebEngineProcess"_qs)).isExecutable());
    EXPECT_FALSE(QFileInfo(install.path(u"icudtl.dat"_qs)).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(install.path(packageStagingName())));
}

// Existing files are placed first so the snapshots show they survive. The cases cover escaping
// names, a link placed before the good entries, a missing marker made by dropping the last entry,
// and an entry inside the staging folder's name.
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
        const UnpackResult result = unpack(write(c.entries));
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_FALSE(result.error.isEmpty()) << c.what;
        EXPECT_EQ(folderSnapshot(install.folder()), before) << c.what;
    }
    // A package cut short, or one whose bytes were damaged after packing.
    const QString broken = scratch.filePath(u"broken.7z"_qs);
    // Keeps the first 40 bytes and overwrites the rest with one repeated byte.
    const QByteArray damaged = QByteArray(goodBytes.left(40) + QByteArray(goodBytes.size() - 40, '\x5a'));
    for (const QByteArray& bytes : {goodBytes.left(goodBytes.size() / 2), damaged}) {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const UnpackResult result = unpack(broken);
        // Either failure outcome is accepted, only Installed is not.
        EXPECT_NE(result.outcome, UnpackResult::Outcome::Installed);
        EXPECT_EQ(folderSnapshot(install.folder()), before);
    }
}

TEST_F(PackageTest, ContentsAboveTheCapAreRefused) {
    const QString package = write(goodEntries());
    const auto before = folderSnapshot(install.folder());
    UnpackOptions options;
    // The cap is below the 300000-byte locale file, so the contents are refused before anything is
    // written.
    options.maxTotalBytes = 200000;
    const UnpackResult result = unpack(package, options);
    EXPECT_EQ(result.outcome, UnpackResult::Outcome::Refused);
    EXPECT_TRUE(result.error.contains(u"more than 200000")) << result.error.toStdString();
    EXPECT_EQ(folderSnapshot(install.folder()), before);
}

TEST_F(PackageTest, AFailureWhileMovingIntoPlacePutsBackWhatWasThere) {
    // A folder where the package has a file: that file cannot take its place. Files sorted before
    // it (one replacing an older copy, one in new folders) are already in place by then. A link
    // where the package has a folder is never followed out of the program folder.
    QTemporaryDir outside;
    struct Case {
        const char* what;
        QString blocked;
        bool link;
    };
    const Case cases[] = {
        {"a file half-way", u"icudtl.dat"_qs, false},
        {"the marker, last of all", u"libcef.dll"_qs, false},
        {"a link to another folder", u"cache/.oculto/ção.bin"_qs, true},
    };
    // Each case: Failed with a Storage problem, naming the blocked entry, keeping no backup,
    // restoring the older copies exactly and leaving the outside folder empty.
    for (const Case& c : cases) {
        TempInstall fresh;
        fresh.writeFile(u"QtWebEngineProcess"_qs, "older");
        fresh.writeFile(u"locales/pt-BR.pak"_qs, "older locale");
        if (c.link) {
            ASSERT_TRUE(QFile::link(outside.path(), fresh.path(u"cache"_qs)));
        } else {
            // A file inside a folder of that name makes the path a non-empty folder.
            fresh.writeFile(c.blocked + u"/inside", "x");
        }
        const auto before = folderSnapshot(fresh.folder());
        QFile archive(write(goodEntries()));
        ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
        const UnpackResult result = unpackPackage(archive, fresh.folder());
        EXPECT_EQ(result.outcome, UnpackResult::Outcome::Failed) << c.what;
        EXPECT_EQ(result.problem, UnpackResult::Problem::Storage) << c.what;
        EXPECT_EQ(result.name, c.blocked) << c.what;
        EXPECT_TRUE(result.keptBackup.isEmpty()) << c.what;
        EXPECT_EQ(folderSnapshot(fresh.folder()), before) << c.what;
        EXPECT_TRUE(folderSnapshot(outside.path()).isEmpty()) << c.what;
    }
}

// The signature is checked on the open handle, then the path is replaced by another archive.
// Unpacking that same handle still installs the checked contents, so the replacement's marker and
// extra file never appear.
TEST_F(PackageTest, TheCheckedOpenFileIsWhatIsUnpackedWhateverIsPutUnderItsName) {
    const SigningKey key = generateSigningKey();
    const QString path = write(goodEntries());
    QFile checked(path);
    ASSERT_TRUE(checked.open(QIODevice::ReadOnly));
    const QByteArray signature = signPackage(checked.readAll(), key.privatePem);
    ASSERT_TRUE(checkFileSignature(checked, signature, key.publicBase64).authentic);

    // Another package takes the name between the check and the unpacking.
    QList<PackageEntry> other = goodEntries();
    other.last().data = "Pacote do WhatsAPP\r\nVersao=666\r\n";
    other << file(u"intruso.sh"_qs, "rm -rf /", true);
    const QString otherPath = scratch.filePath(u"outro.7z"_qs);
    QString error;
    ASSERT_TRUE(writePackage(otherPath, other, error));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(otherPath, path));

    const UnpackResult result = unpackPackage(checked, install.folder());
    ASSERT_EQ(result.outcome, UnpackResult::Outcome::Installed) << result.error.toStdString();
    EXPECT_EQ(install.readFile(u"libcef.dll"_qs), goodEntries().last().data);
    EXPECT_FALSE(QFile::exists(install.path(u"intruso.sh"_qs)));
}

// Only a Versao= line with a purely numeric dotted value counts, so 1.2beta and text with no such
// line give none. Versions compare by number: 1.9 is below 1.10.
TEST(PackageMarkerVersion, ReadsTheVersionLineAndNothingElse) {
    struct Case {
        QByteArray text;
        QString version; // empty: none
    };
    const Case cases[] = {
        {"Pacote do WhatsAPP\r\nVersao=1.10.2\r\nicudtl.dat=3\r\n", u"1.10.2"_qs},
        {"Versao=7", u"7"_qs},
        {"Pacote do WhatsAPP\r\nVersao=1.2beta\r\n", {}},
        {"Pacote do WhatsAPP\r\n", {}},
        {"runtime", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markerVersion(c.text).toString(), c.version) << c.text.constData();
    EXPECT_LT(markerVersion("Versao=1.9"), markerVersion("Versao=1.10"));
}

// Each reason's text carries its own detail, such as the folder, the HTTP status, the limit in MB
// or the kept backup, and only Network mentions the connection.
TEST(PackageFailureText, EachReasonIsNamedNotOnlyTheConnection) {
    using Reason = PackageFailure::Reason;
    const QString connection = u"verifique a conexão com a internet"_qs;
    struct Case {
        PackageFailure failure;
        QString expected;
    };
    // Fills only the fields a reason's text uses; the rest keep their defaults.
    auto failure = [](Reason reason, long status = 0, qint64 limit = 0, const QString& name = {},
                      const QString& folder = {}, const QString& kept = {}) {
        PackageFailure f;
        f.reason = reason;
        f.httpStatus = status;
        f.limitBytes = limit;
        f.name = name;
        f.folder = folder;
        f.keptBackup = kept;
        return f;
    };
    const QString q = u"/q/"_qs;
    const Case cases[] = {
        {failure(Reason::Network),
         u"Erro ao baixar arquivos! verifique a conexão com a internet e tente novamente!"_qs},
        {failure(Reason::DiskFull, 0, 0, {}, q), u"espaço livre suficiente no disco da pasta: /q/"_qs},
        {failure(Reason::InstallDiskFull, 0, 0, {}, q), u"Nada foi instalado. Não há espaço livre"_qs},
        {failure(Reason::Storage, 0, 0, {}, q), u"Não foi possível gravar na pasta: /q/"_qs},
        {failure(Reason::ServerAnswer, 503), u"código 503 (erro no servidor)"_qs},
        {failure(Reason::ServerAnswer, 403), u"código 403 (acesso negado)"_qs},
        {failure(Reason::TooLarge, 0, 1024LL * 1024 * 1024), u"limite de 1024 MB"_qs},
        {failure(Reason::ContentsTooLarge, 0, 2048LL * 1024 * 1024),
         u"conteúdo passa do limite de 2048 MB"_qs},
        {failure(Reason::Certificate), u"certificado de segurança do servidor não foi aceito"_qs},
        {failure(Reason::InstallStorage, 0, 0, u"icudtl.dat"_qs, {}, u"/q/.pacote-whatsapp-anterior/"_qs),
         u"ficaram na pasta /q/.pacote-whatsapp-anterior/"_qs},
    };
    for (const Case& c : cases) {
        const QString text = packageFailureText(c.failure);
        EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
        if (c.failure.reason != Reason::Network) {
            EXPECT_FALSE(text.contains(connection)) << text.toStdString();
        }
    }
}

// The cache holds a hidden nested file, a read-only file and a link to a folder outside. The
// delete removes the link itself but not what it points to, and a second call on the now missing
// path returns false.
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
    EXPECT_FALSE(RecursiveDelete(install.path(u"cache"_qs)));
}

} // namespace
