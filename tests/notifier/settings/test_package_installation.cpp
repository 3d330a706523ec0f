#include "FolderSnapshot.h"
#include "PackageStandIn.h"
#include "PackageWriter.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include "notifier/settings/PackageInstallation.h"
#include "notifier/settings/RelayFiles.h"

#include "notifier/lists/LetterSend.h"
#include "notifier/lists/ListContext.h"

#include "common/platform/Clock.h"
#include "common/platform/IniFile.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = PackageEntry::Kind;
using Result = PackageInstallation::Result;

// The last entry is the one the unpacker needs to see; the no-marker case in the package tests
// drops it and is refused. The 200000-byte file makes the archive a few hundred kilobytes, not a
// few bytes.
QList<PackageEntry> relayEntries() {
    return {{u"locales"_qs, Kind::Folder, {}, {}, false},
            {u"locales/pt-BR.pak"_qs, Kind::File, QByteArray(200000, 'l'), {}, false},
            {u"icudtl.dat"_qs, Kind::File, "icu", {}, false},
            {u"libcef.dll"_qs, Kind::File, "Pacote do WhatsAPP\r\nVersao=1\r\n", {}, false}};
}

// Builds the archive in a temporary folder and reads it back before that folder is removed at
// scope end. A writePackage failure throws, so the test fails at once. A failed read returns an
// empty array.
QByteArray packageBytes(const QList<PackageEntry>& entries) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.7z"_qs);
    QString error;
    if (!writePackage(path, entries, error))
        throw std::runtime_error(error.toStdString());
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PackageInstallationTest : public ::testing::Test {
protected:
    // Static, so every test talks to the same server. A signing key is generated only once for the
    // suite.
    static void SetUpTestSuite() {
        server = std::make_unique<PackageStandIn>();
        key = generateSigningKey();
    }
    // Resets the server at suite end rather than leaving it to static destruction.
    static void TearDownTestSuite() { server.reset(); }

    // Each test's ini names the server's download address, its CA file and the suite's public key.
    // The requests are cleared because the server is shared, so a test sees only the requests its
    // own installation makes.
    PackageInstallationTest() {
        const QString ini = install.path(u"enderecos.ini"_qs);
        IniFile::write(ini, u"ENDERECOS"_qs, u"Downloads"_qs, server->address());
        IniFile::write(ini, u"ENDERECOS"_qs, u"CertificadosCA"_qs, server->caFile());
        IniFile::write(ini, u"ENDERECOS"_qs, u"ChavePacote"_qs, key.publicBase64);
        install.writeFile(u"Parlomat.exe"_qs, "relay");
        server->clearRequests();
    }

    // Serves `bytes` with a signature of `signed` (the same bytes unless given) by `signer`.
    void publish(const QByteArray& bytes, const QByteArray& signedBytes = {},
                 const SigningKey* signer = nullptr) {
        // The signature is made over signedBytes when given. The tampered case passes its changed
        // bytes here but signs the good ones. A default {} is null and means "sign bytes"; an
        // explicitly empty but non-null array would be signed as empty.
        server->serve(RelayFiles::package(), bytes);
        server->serve(RelayFiles::signature(), signPackage(signedBytes.isNull() ? bytes : signedBytes,
                                                           (signer ? *signer : key).privatePem));
        // Drops any cut or slow behaviour an earlier case or test set on the package. Without
        // this, one case's cut download would leak into the next.
        server->remove(RelayFiles::package() + u".cut");
        server->remove(RelayFiles::package() + u".slow");
    }

    // The spies exist before VerificaArquivosWhats starts, so signals emitted during the call are
    // caught. If finished has already fired, as when the files are already there, no wait is
    // needed. Otherwise the spy runs the event loop for up to 60 s. whileRunning runs between the
    // start and that wait, which lets a test act on a running installation.
    Result runInstallation(const std::function<void(PackageInstallation&)>& whileRunning = {}) {
        PackageInstallation installation(install.folder(), prompt);
        QSignalSpy finished(&installation, &PackageInstallation::finished);
        QSignalSpy notice(&installation, &PackageInstallation::noticeVisible);
        QSignalSpy progress(&installation, &PackageInstallation::progress);
        installation.VerificaArquivosWhats();
        if (whileRunning)
            whileRunning(installation);
        if (finished.isEmpty() && !finished.wait(60000))
            throw std::runtime_error("the installation did not end");
        // lastProgress keeps the final progress pair, with bytes received first and the total
        // second.
        lastProgress = progress.isEmpty() ? QList<QVariant>{} : progress.last();
        // True only for exactly two notice signals, shown and then hidden. For example, true,false
        // passes, while true,false,true or a single true fails.
        noticeShown = notice.size() == 2 && notice[0][0].toBool() && !notice[1][0].toBool();
        return finished[0][0].value<Result>();
    }

    // Asks the letter-sending side whether the relay is ready, using a clock that never waits. It
    // is the same check the lists make, so the test shows the installation is visible to them.
    bool relayInstalled() {
        QStringList carta;
        ManualClockless clock;
        const ListContext context{install.folder(), {}, {}, carta, clock, prompt, {}};
        return LetterSend::relayReadyOrAsk(context);
    }

    // Only the list's check of the relay is needed here; it never waits.
    class ManualClockless final : public Clock {
    public:
        QDateTime now() const override { return {}; }
        void wait(int) override {}
        void timerStarted(Timer&) override {}
        void timerStopped(Timer&) override {}
    };

    static inline std::unique_ptr<PackageStandIn> server;
    static inline SigningKey key;
    TempInstall install;
    ScriptedPrompt prompt;
    QList<QVariant> lastProgress;
    bool noticeShown = false;
};

// The second run in this test shows that a finished installation is detected from the files alone.
TEST_F(PackageInstallationTest, AGoodPackageInstallsAndTheRelayCountsAsInstalledAtOnce) {
    const QByteArray bytes = packageBytes(relayEntries());
    publish(bytes);
    EXPECT_EQ(runInstallation(), Result::Installed);
    for (const PackageEntry& entry : relayEntries()) {
        if (entry.kind == Kind::File) {
            EXPECT_EQ(install.readFile(entry.name), entry.data) << entry.name.toStdString();
        }
    }
    EXPECT_TRUE(noticeShown);
    ASSERT_EQ(lastProgress.size(), 2);
    // Progress ends with received equal to total, both the archive size.
    EXPECT_EQ(lastProgress[0].toLongLong(), bytes.size());
    EXPECT_EQ(lastProgress[1].toLongLong(), bytes.size());
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].text, u"Novos arquivos necessários para configurar o WhatsAPP serão baixados e "
                                    u"instalados, por favor aguarde!"_qs);
    EXPECT_EQ(prompt.shown[1].icon, Prompt::Icon::Information);
    EXPECT_TRUE(prompt.shown[1].text.contains(u"instalados com sucesso"));
    // The package is fetched before its signature, and nothing else is requested.
    EXPECT_EQ(server->requests(),
              (QStringList{u"/notificacao/whatsappftp.7z"_qs, u"/notificacao/whatsappftp.7z.sig"_qs}));
    EXPECT_TRUE(relayInstalled());

    // Pressed again: the files are found and nothing is fetched.
    server->clearRequests();
    prompt.shown.clear();
    EXPECT_EQ(runInstallation(), Result::AlreadyInstalled);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text,
              u"Os arquivos necessários para o WhatsAPP foram localizados na pasta: "_qs + install.folder());
    EXPECT_TRUE(server->requests().isEmpty());
}

// The package already sits in the program folder, so only its signature should be fetched.
TEST_F(PackageInstallationTest, APackageAlreadyThereIsInstalledWithoutFetchingItAgain) {
    const QByteArray bytes = packageBytes(relayEntries());
    publish(bytes);
    install.writeFile(RelayFiles::package(), bytes);
    // Another folder is current: everything still lands in the program folder.
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    // The current folder is moved so that any use of relative paths would leave files in elsewhere
    // instead.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    EXPECT_EQ(runInstallation(), Result::Installed);
    QDir::setCurrent(previous);
    EXPECT_TRUE(QFile::exists(install.path(RelayFiles::marker())));
    // Nothing may be written to the current folder.
    EXPECT_TRUE(folderSnapshot(elsewhere.path()).isEmpty());
    EXPECT_EQ(prompt.shown[0].text, u"Novos arquivos necessários para configurar o WhatsAPP serão baixados e "
                                    u"instalados, por favor aguarde! "_qs);
    EXPECT_EQ(server->requests(), QStringList{u"/notificacao/whatsappftp.7z.sig"_qs});
}

// One snapshot, taken before the loop, must still match after every case. Each failure must
// therefore undo all it wrote, including the downloaded package.
TEST_F(PackageInstallationTest, EveryBadPackageOrDownloadLeavesTheFolderAsItWas) {
    const QByteArray good = packageBytes(relayEntries());
    QByteArray tampered = good;
    // Flipping bit 0x20 of the middle byte keeps the size but changes the content, so only the
    // signature check can catch it.
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x20);
    const SigningKey stranger = generateSigningKey();
    auto withEntry = [](const PackageEntry& extra) { return packageBytes(relayEntries() + QList{extra}); };

    struct Case {
        const char* what;
        std::function<void()> setUp;
        Result result;
        QString message;
    };
    const QString notAuthentic = u"não é autêntico"_qs;
    const QString refused = u"contém arquivos inválidos"_qs;
    const QString downloadError =
        u"Erro ao baixar arquivos! verifique a conexão com a internet e tente novamente!"_qs;
    const Case cases[] = {
        {"tampered archive", [&] { publish(tampered, good); }, Result::NotAuthentic, notAuthentic},
        {"wrong signature", [&] { publish(good, good, &stranger); }, Result::NotAuthentic, notAuthentic},
        {"missing signature",
         [&] {
             publish(good);
             // The signature is removed after publish, so the package itself still downloads.
             server->remove(RelayFiles::signature());
         },
         Result::NotAuthentic, notAuthentic},
        {"../x",
         [&] {
             publish(withEntry({u"../x"_qs, Kind::File, "x", {}, false}));
         },
         Result::Refused, refused},
        {"/etc/x",
         [&] {
             publish(withEntry({u"/etc/x"_qs, Kind::File, "x", {}, false}));
         },
         Result::Refused, refused},
        {"C:\\x",
         [&] {
             publish(withEntry({u"C:\\x"_qs, Kind::File, "x", {}, false}));
         },
         Result::Refused, refused},
        {"link",
         [&] {
             // A link entry aiming at the root must be refused even though its name is harmless.
             publish(withEntry({u"User Data"_qs, Kind::Link, {}, u"/"_qs, false}));
         },
         Result::Refused, refused},
        {"cut download",
         [&] {
             publish(good);
             // The server breaks the transfer partway, which must end as a download failure and
             // not as an unauthentic package.
             server->cut(RelayFiles::package());
         },
         Result::DownloadFailed, downloadError},
        {"404",
         [&] {
             publish(good);
             server->remove(RelayFiles::package());
         },
         Result::DownloadFailed, downloadError},
    };
    const auto before = folderSnapshot(install.folder());
    for (const Case& c : cases) {
        c.setUp();
        // Cleared each case so the indices below refer to this run's prompts.
        prompt.shown.clear();
        EXPECT_EQ(runInstallation(), c.result) << c.what;
        ASSERT_EQ(prompt.shown.size(), 2) << c.what;
        EXPECT_EQ(prompt.shown[1].title, u"ATENÇÃO"_qs) << c.what;
        EXPECT_EQ(prompt.shown[1].icon, Prompt::Icon::Warning) << c.what;
        EXPECT_TRUE(prompt.shown[1].text.contains(c.message))
            << c.what << " " << prompt.shown[1].text.toStdString();
        EXPECT_EQ(folderSnapshot(install.folder()), before) << c.what;
        EXPECT_FALSE(relayInstalled()) << c.what;
    }
}

// A 3 MiB package served slowly leaves time to cancel after some bytes have arrived.
TEST_F(PackageInstallationTest, CancelEndsTheDownloadCleanly) {
    QByteArray big(3 * 1024 * 1024, 'b');
    publish(big);
    server->slow(RelayFiles::package());
    const auto before = folderSnapshot(install.folder());
    const Result result = runInstallation([](PackageInstallation& installation) {
        QSignalSpy progress(&installation, &PackageInstallation::progress);
        // Waits until at least one progress signal reports more than zero bytes received.
        // Cancelling before that would not show a partial download.
        while (progress.isEmpty() || progress.last()[0].toLongLong() == 0)
            ASSERT_TRUE(progress.wait(10000));
        installation.cancel();
    });
    EXPECT_EQ(result, Result::Cancelled);
    EXPECT_EQ(folderSnapshot(install.folder()), before);
    // Received is between zero and the total, and the total is the full size, so the cancel came
    // mid-transfer.
    EXPECT_GT(lastProgress[0].toLongLong(), 0);
    EXPECT_LT(lastProgress[0].toLongLong(), big.size());
    EXPECT_EQ(lastProgress[1].toLongLong(), big.size());
    EXPECT_TRUE(prompt.shown.last().text.contains(u"cancelado"));
}

} // namespace
