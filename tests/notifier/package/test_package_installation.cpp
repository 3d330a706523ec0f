#include "FolderSnapshot.h"
#include "ManualClock.h"
#include "PackageStandIn.h"
#include "PackageWriter.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include "notifier/package/PackageInstallation.h"
#include "notifier/package/PackageUnpacker.h"
#include "notifier/package/RelayFiles.h"

#include "notifier/lists/LetterSend.h"
#include "notifier/lists/ListContext.h"

#include "common/platform/Clock.h"
#include "common/platform/IniFile.h"
#include "common/platform/SystemNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = PackageEntry::Kind;
using Result = PackageInstallation::Result;

// Builds the smallest package these tests treat as good: a folder, a large locale file, a data
// file and, last, the marker file whose text carries Versao=1. Tests that vary the version replace
// the last entry's data, so the marker has to stay last.
QList<PackageEntry> relayEntries() {
    return {{u"locales"_qs, Kind::Folder, {}, {}, false},
            {u"locales/pt-BR.pak"_qs, Kind::File, QByteArray(200000, 'l'), {}, false},
            {u"icudtl.dat"_qs, Kind::File, "icu", {}, false},
            {u"libcef.dll"_qs, Kind::File, "Pacote do WhatsAPP\r\nVersao=1\r\n", {}, false}};
}

// Writes the entries into a throwaway archive and returns its bytes; the temporary folder goes
// away when this returns. A writer failure throws, so a test fails instead of publishing an empty
// package. A failed read returns an empty array.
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
    // The server and key are made once and shared by every test in the suite; TearDownTestSuite
    // drops the server.
    static void SetUpTestSuite() {
        server = std::make_unique<PackageStandIn>();
        key = generateSigningKey();
    }
    static void TearDownTestSuite() { server.reset(); }

    // Every test starts with a configured ini, a relay executable in the install folder and an
    // empty request log, so requests from earlier tests are not counted.
    PackageInstallationTest() {
        configure();
        install.writeFile(u"Parlomat.exe"_qs, "relay");
        server->clearRequests();
    }

    void configure(const QString& downloads = server->address(),
                   const QString& authorities = server->caFile()) {
        const QString ini = install.path(u"enderecos.ini"_qs);
        IniFile::write(ini, u"ENDERECOS"_qs, u"Downloads"_qs, downloads);
        IniFile::write(ini, u"ENDERECOS"_qs, u"CertificadosCA"_qs, authorities);
        IniFile::write(ini, u"ENDERECOS"_qs, u"ChavePacote"_qs, key.publicBase64);
    }

    // Waits until the stand-in was asked for `name`.
    static bool requested(const QString& name) {
        return QTest::qWaitFor([&] { return server->requests().contains(u"/notificacao/"_qs + name); },
                               10000);
    }

    // Serves `bytes` with a signature of `signed` (the same bytes unless given) by `signer`.
    void publish(const QByteArray& bytes, const QByteArray& signedBytes = {},
                 const SigningKey* signer = nullptr) {
        // A different signedBytes gives a signature that does not match the served package, and a
        // signer other than the suite key gives a foreign signature. The plain calls that follow
        // make both files serve normally again, so a slow, stalled or cut file from an earlier
        // case does not carry over.
        server->serve(RelayFiles::package(), bytes);
        server->serve(RelayFiles::signature(), signPackage(signedBytes.isNull() ? bytes : signedBytes,
                                                           (signer ? *signer : key).privatePem));
        server->plain(RelayFiles::package());
        server->plain(RelayFiles::signature());
    }

    Result runInstallation(const std::function<void(PackageInstallation&)>& whileRunning = {}) {
        return runInstallation(prompt, whileRunning);
    }
    Result runInstallation(ScriptedPrompt& asked,
                           const std::function<void(PackageInstallation&)>& whileRunning) {
        // The spies are attached before the start because finished can be emitted before
        // VerificaArquivosWhats returns, for example when the files are already there.
        PackageInstallation installation(install.folder(), asked, clock);
        QSignalSpy finished(&installation, &PackageInstallation::finished);
        QSignalSpy notice(&installation, &PackageInstallation::noticeVisible);
        QSignalSpy progress(&installation, &PackageInstallation::progress);
        installation.VerificaArquivosWhats();
        // whileRunning runs right after the start, while the download is still in flight, which
        // lets a test cancel it or change the folder mid-way.
        if (whileRunning)
            whileRunning(installation);
        // The wait is skipped when finished already fired synchronously; otherwise a run that
        // never ends throws after sixty seconds.
        if (finished.isEmpty() && !finished.wait(60000))
            throw std::runtime_error("the installation did not end");
        // progress carries two values, bytes received and total; only the last report is kept.
        lastProgress = progress.isEmpty() ? QList<QVariant>{} : progress.last();
        // True only when noticeVisible fired exactly twice, first with true and then with false,
        // meaning the notice was shown and then hidden.
        noticeShown = notice.size() == 2 && notice[0][0].toBool() && !notice[1][0].toBool();
        return finished[0][0].value<Result>();
    }

    // Asks the lists code whether the relay counts as ready, using a clock that never waits, so
    // the answer reflects only the files the installation left.
    bool relayInstalled() {
        QStringList carta;
        ManualClockless clock;
        const ListContext context{install.folder(), {}, {}, carta, clock, prompt, {}};
        return LetterSend::relayReadyOrAsk(context);
    }

    // Only the list's check of the relay is needed here; it never waits.
    class ManualClockless final : public Clock {
    public:
        // An invalid date is enough because nothing in the relay check reads the time.
        QDateTime now() const override { return {}; }
        void wait(int) override {}
        void timerStarted(Timer&) override {}
        void timerStopped(Timer&) override {}
    };

    // Shared by the whole suite; the constructor clears its request log per test.
    static inline std::unique_ptr<PackageStandIn> server;
    static inline SigningKey key;
    TempInstall install;
    ScriptedPrompt prompt;
    ManualClock clock;
    // Filled by runInstallation from the last progress report.
    QList<QVariant> lastProgress;
    bool noticeShown = false;
};

// After a good install, each file matches byte for byte, and the final progress report has
// received equal to total, both equal to the archive size. Two prompts are expected: the start
// notice and the success information.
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
    // Two values: received, then total.
    ASSERT_EQ(lastProgress.size(), 2);
    EXPECT_EQ(lastProgress[0].toLongLong(), bytes.size());
    EXPECT_EQ(lastProgress[1].toLongLong(), bytes.size());
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].text, u"Novos arquivos necessários para configurar o WhatsAPP serão baixados e "
                                    u"instalados, por favor aguarde!"_qs);
    EXPECT_EQ(prompt.shown[1].icon, Prompt::Icon::Information);
    EXPECT_TRUE(prompt.shown[1].text.contains(u"instalados com sucesso"));
    // The signature comes first: without one, the package is never fetched.
    EXPECT_EQ(server->requests(),
              (QStringList{u"/notificacao/whatsappftp.7z.sig"_qs, u"/notificacao/whatsappftp.7z"_qs}));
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

// A copy of the package is already in the folder, so only the signature is fetched and the local
// bytes are checked against it. The expected start notice here ends with a trailing space, unlike
// the one in the download test.
TEST_F(PackageInstallationTest, APackageAlreadyThereIsInstalledWithoutFetchingItAgain) {
    const QByteArray bytes = packageBytes(relayEntries());
    publish(bytes);
    install.writeFile(RelayFiles::package(), bytes);
    // Another folder is current: everything still lands in the program folder.
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    // The working directory is switched away to show that every path resolves against
    // install.folder() and not against the current folder.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    EXPECT_EQ(runInstallation(), Result::Installed);
    // Restored before the checks so that later tests run from the original folder.
    QDir::setCurrent(previous);
    EXPECT_TRUE(QFile::exists(install.path(RelayFiles::marker())));
    EXPECT_TRUE(folderSnapshot(elsewhere.path()).isEmpty());
    EXPECT_EQ(prompt.shown[0].text, u"Novos arquivos necessários para configurar o WhatsAPP serão baixados e "
                                    u"instalados, por favor aguarde! "_qs);
    EXPECT_EQ(server->requests(), QStringList{u"/notificacao/whatsappftp.7z.sig"_qs});
}

TEST_F(PackageInstallationTest, EveryBadPackageOrDownloadLeavesTheFolderAsItWasAndSaysWhy) {
    const QByteArray good = packageBytes(relayEntries());
    QByteArray tampered = good;
    // Flipping bit 0x20 of the middle byte changes the served package while the signature still
    // covers the good bytes.
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x20);
    const SigningKey stranger = generateSigningKey();
    // Appends one extra entry to an otherwise good package, so only that entry can cause the
    // refusal.
    auto withEntry = [](const PackageEntry& extra) { return packageBytes(relayEntries() + QList{extra}); };
    const QString package = RelayFiles::package();

    struct Case {
        const char* what;
        std::function<void()> setUp;
        Result result;
        QString message;
        // False for cases that stop before the package is requested: a missing or refused
        // signature, or a connection or certificate failure.
        bool packageFetched = true;
    };
    const QString notAuthentic = u"não é autêntico"_qs;
    const QString outside =
        u"contém arquivos inválidos e foi recusado! Nada foi instalado. Detalhe: o arquivo"_qs;
    const QString connection =
        u"Erro ao baixar arquivos! verifique a conexão com a internet e tente novamente!"_qs;
    const Case cases[] = {
        {"tampered archive", [&] { publish(tampered, good); }, Result::NotAuthentic, notAuthentic},
        {"wrong signature", [&] { publish(good, good, &stranger); }, Result::NotAuthentic, notAuthentic},
        {"missing signature",
         [&] {
             publish(good);
             // With the signature gone, the result is NotAuthentic and the package is never
             // requested, since the signature is fetched first.
             server->remove(RelayFiles::signature());
         },
         Result::NotAuthentic, u"não tem a assinatura do pacote"_qs, false},
        {"signature refused by the server",
         [&] {
             publish(good);
             server->answer(RelayFiles::signature(), 500);
         },
         Result::DownloadFailed, u"O servidor respondeu com o código 500 (erro no servidor)"_qs, false},
        {"../x",
         [&] {
             publish(withEntry({u"../x"_qs, Kind::File, "x", {}, false}));
         },
         Result::Refused, outside + u" \"../x\" seria gravado fora da pasta de instalação."},
        {"/etc/x",
         [&] {
             publish(withEntry({u"/etc/x"_qs, Kind::File, "x", {}, false}));
         },
         Result::Refused, outside},
        {"C:\\x",
         [&] {
             publish(withEntry({u"C:\\x"_qs, Kind::File, "x", {}, false}));
         },
         Result::Refused, outside},
        {"link",
         [&] {
             publish(withEntry({u"User Data"_qs, Kind::Link, {}, u"/"_qs, false}));
         },
         Result::Refused, u"\"User Data\" não é um arquivo nem uma pasta comum."_qs},
        {"cut download",
         [&] {
             publish(good);
             server->cut(package);
         },
         Result::DownloadFailed, connection},
        {"404",
         [&] {
             publish(good);
             server->remove(package);
         },
         Result::DownloadFailed, u"O servidor respondeu com o código 404 (arquivo não encontrado)"_qs},
        {"too large",
         [&] {
             publish(good);
             // Announces a size one byte over kMaxPackageBytes; the expected message shows that
             // limit as 1024 MB.
             server->announce(package, PackageInstallation::kMaxPackageBytes + 1);
         },
         Result::DownloadFailed, u"passa do limite de 1024 MB e foi recusado"_qs},
        {"certificate not trusted",
         [&] {
             publish(good);
             configure(server->address(), {});
         },
         Result::DownloadFailed, u"O certificado de segurança do servidor não foi aceito"_qs, false},
        {"no server",
         [&] {
             publish(good);
             // An address where no server answers, giving the same connection message as a cut
             // download.
             configure(u"https://127.0.0.1:1"_qs);
         },
         Result::DownloadFailed, connection, false},
    };
    const auto before = folderSnapshot(install.folder());
    for (const Case& c : cases) {
        // Resets the ini before each setUp so the previous case's address or CA change does not
        // leak in.
        configure();
        c.setUp();
        server->clearRequests();
        prompt.shown.clear();
        EXPECT_EQ(runInstallation(), c.result) << c.what;
        ASSERT_EQ(prompt.shown.size(), 2) << c.what;
        EXPECT_EQ(prompt.shown[1].title, u"ATENÇÃO"_qs) << c.what;
        EXPECT_EQ(prompt.shown[1].icon, Prompt::Icon::Warning) << c.what;
        EXPECT_TRUE(prompt.shown[1].text.contains(c.message))
            << c.what << " " << prompt.shown[1].text.toStdString();
        // Only network failures may mention the internet connection; every other reason has to
        // name itself.
        if (c.message != connection) {
            EXPECT_FALSE(prompt.shown[1].text.contains(u"conexão com a internet"_qs))
                << c.what << " " << prompt.shown[1].text.toStdString();
        }
        EXPECT_EQ(server->requests().contains(u"/notificacao/"_qs + package), c.packageFetched) << c.what;
        // Restores the ini before the checks so that relayInstalled and the next case see the
        // normal settings.
        configure();
        // Comparing against the snapshot taken before any case shows that no partial file, lock,
        // staging folder or downloaded package stayed behind.
        EXPECT_EQ(folderSnapshot(install.folder()), before) << c.what;
        EXPECT_FALSE(relayInstalled()) << c.what;
    }
}

TEST_F(PackageInstallationTest, CancelEndsTheDownloadCleanly) {
    // 3 MB served slowly, so the download is still running when cancel is called.
    QByteArray big(3 * 1024 * 1024, 'b');
    publish(big);
    server->slow(RelayFiles::package());
    const auto before = folderSnapshot(install.folder());
    const Result result = runInstallation([](PackageInstallation& installation) {
        // A spy of its own, since runInstallation's spy is not reachable here; the loop waits
        // until some bytes have arrived.
        QSignalSpy progress(&installation, &PackageInstallation::progress);
        while (progress.isEmpty() || progress.last()[0].toLongLong() == 0)
            ASSERT_TRUE(progress.wait(10000));
        installation.cancel();
    });
    EXPECT_EQ(result, Result::Cancelled);
    EXPECT_EQ(folderSnapshot(install.folder()), before);
    // Received is strictly between zero and the total, which shows the cancel cut the download
    // part-way, while total is still the full size.
    EXPECT_GT(lastProgress[0].toLongLong(), 0);
    EXPECT_LT(lastProgress[0].toLongLong(), big.size());
    EXPECT_EQ(lastProgress[1].toLongLong(), big.size());
    EXPECT_TRUE(prompt.shown.last().text.contains(u"cancelado"));
}

TEST_F(PackageInstallationTest, CancelAndClosingAlsoStopTheSignaturesDownload) {
    publish(packageBytes(relayEntries()));
    // The signature request never completes, so the installation is stuck waiting on the signature
    // when it is stopped.
    server->stall(RelayFiles::signature());
    struct Case {
        const char* what;
        bool close;
    };
    for (const Case c : {Case{"Cancelar", false}, Case{"closing", true}}) {
        server->clearRequests();
        prompt.shown.clear();
        // Made on the heap so the closing case can destroy it mid-download.
        auto installation = std::make_unique<PackageInstallation>(install.folder(), prompt, clock);
        QSignalSpy finished(installation.get(), &PackageInstallation::finished);
        installation->VerificaArquivosWhats();
        ASSERT_TRUE(requested(RelayFiles::signature())) << c.what;
        QElapsedTimer stopping;
        stopping.start();
        if (c.close) {
            // Destroying the installation is the closing case; no finished signal is waited for,
            // only the elapsed time, the requests and the lock.
            installation.reset();
        } else {
            installation->cancel();
            ASSERT_TRUE(finished.wait(10000)) << c.what;
            EXPECT_EQ(finished[0][0].value<Result>(), Result::Cancelled);
            EXPECT_TRUE(prompt.shown.last().text.contains(u"cancelado"));
        }
        // The signature's own time limit is a minute.
        EXPECT_LT(stopping.elapsed(), 10000) << c.what;
        EXPECT_EQ(server->requests(), QStringList{u"/notificacao/whatsappftp.7z.sig"_qs}) << c.what;
        // Both ways of stopping have to remove the lock this installation took.
        EXPECT_FALSE(QFile::exists(install.path(RelayFiles::installationLock()))) << c.what;
    }
}

// While the first installation is stalled on the package, a second one on the same folder ends at
// once with Busy, shows one prompt and sends no request. Once the first is cancelled and the
// package serves normally, the second one installs.
TEST_F(PackageInstallationTest, OnlyOneInstallationRunsOnAFolderAtATime) {
    const QByteArray bytes = packageBytes(relayEntries());
    publish(bytes);
    server->stall(RelayFiles::package());
    // Two dialogs, or two users of the one installation.
    ScriptedPrompt otherPrompt;
    PackageInstallation first(install.folder(), prompt, clock);
    PackageInstallation second(install.folder(), otherPrompt, clock);
    QSignalSpy firstFinished(&first, &PackageInstallation::finished);
    QSignalSpy secondFinished(&second, &PackageInstallation::finished);
    first.VerificaArquivosWhats();
    ASSERT_TRUE(requested(RelayFiles::package()));
    const QStringList asked = server->requests();

    second.VerificaArquivosWhats();
    // Busy is reported before VerificaArquivosWhats returns, so the spy already holds it without
    // waiting.
    ASSERT_EQ(secondFinished.size(), 1);
    EXPECT_EQ(secondFinished[0][0].value<Result>(), Result::Busy);
    ASSERT_EQ(otherPrompt.shown.size(), 1);
    EXPECT_TRUE(otherPrompt.shown[0].text.contains(u"já estão sendo baixados e instalados"))
        << otherPrompt.shown[0].text.toStdString();
    EXPECT_FALSE(second.isRunning());
    EXPECT_EQ(server->requests(), asked);

    // Cancelling the first run must release the folder, otherwise the later Installed check for
    // the second run fails.
    first.cancel();
    ASSERT_TRUE(firstFinished.wait(10000));
    server->plain(RelayFiles::package());
    second.VerificaArquivosWhats();
    ASSERT_TRUE(secondFinished.wait(30000));
    EXPECT_EQ(secondFinished[1][0].value<Result>(), Result::Installed);
}

TEST_F(PackageInstallationTest, APackageOlderThanTheInstalledOneAsksFirst) {
    // Enough bytes that do not compress for the download to last while another copy lands.
    QByteArray noise(120000, Qt::Uninitialized);
    // A fixed seed keeps the noise, and so the archive size, the same on every run.
    QRandomGenerator generator(20);
    // Fills 120000 / 4 = 30000 32-bit words, which covers every byte of noise.
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    auto packageOf = [&](const char* version) {
        QList<PackageEntry> entries = relayEntries();
        entries.last().data = QByteArray("Pacote do WhatsAPP\r\nVersao=") + version + "\r\n";
        entries << PackageEntry{u"ruido.bin"_qs, Kind::File, noise, {}, false};
        return packageBytes(entries);
    };
    struct Case {
        const char* installed;
        const char* package;
        QList<bool> answers;
        bool asked;
        Result result;
    };
    // 5 over 1 is asked and declined, 1.10 over 1.9 is asked because versions compare by number
    // and not as text, and a newer or equal package installs without a question.
    const Case cases[] = {
        {"5", "1", {false}, true, Result::Declined},
        {"1.10", "1.9", {true}, true, Result::Installed},
        {"1", "1.1", {}, false, Result::Installed},
        {"2", "2", {}, false, Result::Installed},
    };
    for (const Case& c : cases) {
        // Removes what the previous case left, so each case downloads again instead of using a
        // local copy.
        QFile::remove(install.path(RelayFiles::marker()));
        QFile::remove(install.path(RelayFiles::package()));
        QFile::remove(install.path(RelayFiles::signature()));
        publish(packageOf(c.package));
        server->slow(RelayFiles::package());
        const QByteArray installedMarker = QByteArray("Pacote do WhatsAPP\r\nVersao=") + c.installed + "\r\n";
        ScriptedPrompt asked;
        asked.answers = c.answers;
        // Another copy of the runtime lands while the package is on its way.
        const Result result = runInstallation(
            asked, [&](PackageInstallation&) { install.writeFile(RelayFiles::marker(), installedMarker); });
        EXPECT_EQ(result, c.result) << c.installed << " " << c.package;
        QList<ScriptedPrompt::Shown> questions;
        for (const auto& shown : asked.shown) {
            if (shown.question)
                questions << shown;
        }
        ASSERT_EQ(questions.size(), c.asked ? 1 : 0) << c.installed << " " << c.package;
        if (c.asked) {
            EXPECT_TRUE(questions[0].text.contains(u"versão "_qs + QString::fromLatin1(c.package)));
            EXPECT_TRUE(questions[0].text.contains(u"versão "_qs + QString::fromLatin1(c.installed)));
            EXPECT_EQ(questions[0].preselected, Prompt::Answer::No);
        }
        // The marker holds the package's version only after an install; after Declined, the marker
        // written mid-download remains.
        EXPECT_EQ(install.readFile(RelayFiles::marker())
                      .contains(QByteArray("Versao=" + QByteArray(c.package) + "\r\n")),
                  c.result == Result::Installed);
        // The staging folder is gone whether the package was installed or declined.
        EXPECT_FALSE(QFileInfo::exists(install.path(packageStagingName())));
    }
}

// A lock as another notifier writes it.
QByteArray lockText(const QString& computador, const QString& usuario, const QDateTime& inicio, qint64 pid,
                    const QString& programa) {
    // Builds an INI-style lock with CRLF line ends: computer, user, start time in ISO form,
    // process id and program name, with a fixed session value.
    return (u"[INSTALACAO]\r\nComputador="_qs + computador + u"\r\nUsuario="_qs + usuario +
            u"\r\nInicio="_qs + inicio.toString(Qt::ISODate) + u"\r\nProcesso="_qs + QString::number(pid) +
            u"\r\nPrograma="_qs + programa + u"\r\nSessao=x\r\n"_qs)
        .toUtf8();
}

// Runs a short command and waits for it to exit, so the returned id belongs to a process that has
// already ended.
qint64 endedProcessId() {
    QProcess ended;
    ended.start(u"true"_qs, {});
    ended.waitForStarted();
    const qint64 pid = ended.processId();
    ended.waitForFinished();
    return pid;
}

// The marker makes a taken lock end at AlreadyInstalled with no download. The cases cover a holder
// on this computer (running, ended, id used by another program, too old), another computer (young
// and kept, young and taken over, old), this computer under a former name, and an unreadable lock
// whose age comes from the file time.
TEST_F(PackageInstallationTest,
       ALockIsStaleByItsAgeOrItsEndedProcessAndAnotherComputersIsTakenOverOnlyWhenAsked) {
    // The relay is installed: a lock that is taken ends at the "localizados" message and goes.
    install.writeFile(RelayFiles::marker(), "Pacote do WhatsAPP\r\nVersao=1\r\n");
    const QString here = SystemNames::computerName();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const qint64 alive = QCoreApplication::applicationPid();
    const qint64 ended = endedProcessId();
    const QDateTime now = clock.now();
    // young is one hour ago and old is three hours and one minute ago; young locks are honoured
    // and old ones taken, so the staleness age lies between the two.
    const QDateTime young = now.addSecs(-60 * 60);
    const QDateTime old = now.addSecs(-3 * 60 * 60 - 60);
    // Taken: the lock counts as stale and is replaced. Waits: a busy message with no question.
    // Asked: a question whose default is No.
    enum class Seen { Taken, Waits, Asked };
    struct Case {
        const char* what;
        QByteArray lock;
        QDateTime fileTime; // for a lock that cannot be read
        QList<bool> answers;
        Seen seen;
        Result result;
        const char16_t* named; // in the message or question
    };
    const Case cases[] = {
        {"this computer, running",
         lockText(here, u"ana"_qs, young, alive, program),
         {},
         {},
         Seen::Waits,
         Result::Busy,
         u"pelo computador "},
        {"this computer, ended",
         lockText(here, u"ana"_qs, young, ended, program),
         {},
         {},
         Seen::Taken,
         Result::AlreadyInstalled,
         nullptr},
        {"this computer, its id now another program's",
         lockText(here, u"ana"_qs, young, alive, u"Outro.exe"_qs),
         {},
         {},
         Seen::Taken,
         Result::AlreadyInstalled,
         nullptr},
        {"this computer, running for longer than a download",
         lockText(here, u"ana"_qs, old, alive, program),
         {},
         {},
         Seen::Taken,
         Result::AlreadyInstalled,
         nullptr},
        {"another computer, young, kept",
         lockText(u"CAIXA2"_qs, u"bia"_qs, young, 4242, program),
         {},
         {false},
         Seen::Asked,
         Result::Busy,
         u"pelo computador CAIXA2 (usuário bia), desde 13/12/2026 às 08:00"},
        {"another computer, young, taken over",
         lockText(u"CAIXA2"_qs, u"bia"_qs, young, 4242, program),
         {},
         {true},
         Seen::Asked,
         Result::AlreadyInstalled,
         u"iniciada pelo computador CAIXA2?"},
        {"another computer, old",
         lockText(u"CAIXA2"_qs, u"bia"_qs, old, 4242, program),
         {},
         {},
         Seen::Taken,
         Result::AlreadyInstalled,
         nullptr},
        // This computer under its former name, with this very process: only age or the user frees it.
        {"renamed computer, young",
         lockText(u"NOME-ANTIGO"_qs, u"ana"_qs, young, alive, program),
         {},
         {false},
         Seen::Asked,
         Result::Busy,
         u"pelo computador NOME-ANTIGO"},
        {"renamed computer, old",
         lockText(u"NOME-ANTIGO"_qs, u"ana"_qs, old, alive, program),
         {},
         {},
         Seen::Taken,
         Result::AlreadyInstalled,
         nullptr},
        {"unreadable, young",
         QByteArray("\x01\x02 lixo", 7),
         young,
         {false},
         Seen::Asked,
         Result::Busy,
         u"não foi possível saber por qual computador"},
        {"unreadable, young, taken over",
         QByteArray("\x01\x02 lixo", 7),
         young,
         {true},
         Seen::Asked,
         Result::AlreadyInstalled,
         u"Deseja assumir a instalação?"},
        {"unreadable, old",
         QByteArray("\x01\x02 lixo", 7),
         old,
         {},
         Seen::Taken,
         Result::AlreadyInstalled,
         nullptr},
    };
    for (const Case& c : cases) {
        install.writeFile(RelayFiles::installationLock(), c.lock);
        // An unreadable lock has no readable start time, so its modification time is set instead;
        // the file is opened read-write so setFileTime can change it.
        if (c.fileTime.isValid()) {
            QFile lock(install.path(RelayFiles::installationLock()));
            ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
            ASSERT_TRUE(lock.setFileTime(c.fileTime, QFileDevice::FileModificationTime));
        }
        ScriptedPrompt asked;
        asked.answers = c.answers;
        PackageInstallation installation(install.folder(), asked, clock);
        QSignalSpy finished(&installation, &PackageInstallation::finished);
        installation.VerificaArquivosWhats();
        // With the marker present, nothing is downloaded and finished is emitted before
        // VerificaArquivosWhats returns, so no wait is needed.
        ASSERT_EQ(finished.size(), 1) << c.what;
        EXPECT_EQ(finished[0][0].value<Result>(), c.result) << c.what;
        ASSERT_FALSE(asked.shown.isEmpty()) << c.what;
        const ScriptedPrompt::Shown& first = asked.shown[0];
        EXPECT_EQ(first.question, c.seen == Seen::Asked) << c.what;
        const bool waits = c.seen != Seen::Taken;
        EXPECT_EQ(first.text.contains(u"já estão sendo baixados e instalados"_qs), waits)
            << c.what << ": " << first.text.toStdString();
        if (c.named) {
            EXPECT_TRUE(first.text.contains(QString::fromUtf16(c.named)))
                << c.what << ": " << first.text.toStdString();
        }
        if (c.seen == Seen::Asked) {
            EXPECT_EQ(first.preselected, Prompt::Answer::No) << c.what;
        }
        // A lock that is waited for stays as it was; one that was taken went with its installation.
        EXPECT_EQ(QFileInfo::exists(install.path(RelayFiles::installationLock())), c.result == Result::Busy)
            << c.what;
        if (c.result == Result::Busy) {
            // A lock that is waited for must keep its exact bytes, not be rewritten by this run.
            EXPECT_EQ(install.readFile(RelayFiles::installationLock()), c.lock) << c.what;
        }
    }
}

// While the slow download runs, the callback reads the lock this installation wrote and replaces
// it with another computer's lock. The run then reports Busy, places no marker, names the new
// holder and leaves that lock in place.
TEST_F(PackageInstallationTest, TheLockNamesItsHolderAndATakenOverInstallationPlacesNothing) {
    publish(packageBytes(relayEntries()));
    server->slow(RelayFiles::package());
    QByteArray written;
    const Result result = runInstallation([&](PackageInstallation&) {
        written = install.readFile(RelayFiles::installationLock());
        // Another computer's user takes it over while the package is on its way.
        install.writeFile(RelayFiles::installationLock(),
                          lockText(u"CAIXA2"_qs, u"bia"_qs, clock.now(), 4242, u"Notificacao.exe"_qs));
    });
    const QString text = QString::fromUtf8(written);
    // Inicio comes from the manual clock, so its ISO string is predictable.
    EXPECT_TRUE(text.contains(u"Computador="_qs + SystemNames::computerName() + u"\r\n"_qs))
        << written.constData();
    EXPECT_TRUE(text.contains(u"Usuario="_qs + SystemNames::userName() + u"\r\n"_qs)) << written.constData();
    EXPECT_TRUE(text.contains(u"Inicio="_qs + clock.now().toString(Qt::ISODate) + u"\r\n"_qs))
        << written.constData();

    EXPECT_EQ(result, Result::Busy);
    // A taken-over run must not unpack, so no marker appears.
    EXPECT_FALSE(QFileInfo::exists(install.path(RelayFiles::marker())));
    EXPECT_TRUE(prompt.shown.last().text.contains(u"assumida pelo computador CAIXA2 (usuário bia)"_qs))
        << prompt.shown.last().text.toStdString();
    // The lock is the other computer's: this one leaves it.
    EXPECT_TRUE(install.readFile(RelayFiles::installationLock()).contains("Computador=CAIXA2"));
}

} // namespace
