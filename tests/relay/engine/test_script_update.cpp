#include "UserTempFolderOverride.h"
#include "common/platform/UserTempFolder.h"
#include "relay/engine/TWhatsEngineJS.h"
#include "tests/common/test_url_download_standin.h"
#include "tests/relay/engine/test_script_fixtures.h"

#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ScriptUpdate : public ::testing::Test {
protected:
    // The server outlives every test, so its request log keeps growing; tests compare against a
    // count taken at their start, never against zero.
    static void SetUpTestSuite() { server = std::make_unique<HttpsStandIn>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        // The engine stores accepted scripts at this path, which is why tests read install's
        // wapi.js to see what was kept.
        runtime.pathJs = install.path(u"wapi.js"_qs);
        // The header columns are Version_JS, Version_EngineMin and Version_CEF4Min, split by
        // semicolons, as the broken-header case shows.
        served = fakeScript(u"//2.0.0;5.4.4.0;78.0.0"_qs);
        server->serve(u"wapi.js"_qs, utf8Lines(served));
        configure(server->https(u"/wapi.js"_qs), server->caFile());
    }

    // An empty authorities value makes the HTTPS fetch fail on the certificate, while a plain http
    // address needs none. A bare file name is resolved against the install folder.
    void configure(const QString& scriptAddress, const QString& authorities) {
        install.writeFile(u"enderecos.ini"_qs, (u"[ENDERECOS]\r\nScriptWAPI=" + scriptAddress +
                                                u"\r\nCertificadosCA=" + authorities + u"\r\n")
                                                   .toUtf8());
    }

    // The staging folder is overridden here; a holder built without it stages in the user's
    // temporary folder.
    std::unique_ptr<TWhatsEngineJS> makeHolder() {
        auto holder = std::make_unique<TWhatsEngineJS>(runtime, prompt, install.folder());
        holder->setStagingFolder(staging.path());
        return holder;
    }

    // Version 1.0.0 keeps the same engine and CEF minimums as the served script, so only the
    // version tells which of the two was loaded.
    void storeVersion1() {
        stored = fakeScript(u"//1.0.0;5.4.4.0;78.0.0"_qs);
        install.writeFile(u"wapi.js"_qs, storedForm(stored));
    }

    QString stagingFile() const { return staging.filePath(TWhatsEngineJS::StagingFileName()); }
    // Counts only requests for /wapi.js; requests for other paths, such as the 404 case, are left
    // out.
    qsizetype scriptRequests() const { return server->requests().count(u"/wapi.js"_qs); }

    static inline std::unique_ptr<HttpsStandIn> server;
    TempInstall install;
    QTemporaryDir staging;
    FakeScriptRuntime runtime;
    ScriptedPrompt prompt;
    QStringList served;
    QStringList stored;
};

TEST_F(ScriptUpdate, DownloadIsValidatedStagedStoredAndStamped) {
    const qsizetype before = scriptRequests();
    auto holder = makeHolder();
    int updates = 0;
    holder->OnUpdateJS = [&updates] { ++updates; };

    EXPECT_EQ(holder->JSURL(), server->https(u"/wapi.js"_qs));
    ASSERT_TRUE(holder->UpdateNow());
    EXPECT_TRUE(holder->Ready());
    EXPECT_EQ(holder->JSVersion(), u"2.0.0"_qs);
    EXPECT_EQ(holder->JSScript(), served);
    EXPECT_EQ(holder->InjectJSDefine().Version_CEF4Min, u"78.0.0"_qs);
    // One request per update: the staging step does not fetch a second time.
    EXPECT_EQ(scriptRequests(), before + 1);
    EXPECT_EQ(runtime.stamps, 1);
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(prompt.shown.isEmpty());

    // Both the staging copy and the stored script are UTF-8 with the mark.
    EXPECT_EQ(install.readFile(u"wapi.js"_qs), storedForm(served));
    QFile stagingCopy(stagingFile());
    ASSERT_TRUE(stagingCopy.open(QIODevice::ReadOnly));
    EXPECT_EQ(stagingCopy.readAll(), storedForm(served));
    stagingCopy.close();

    // Destroying the holder removes its staging copy.
    holder.reset();
    EXPECT_FALSE(QFileInfo::exists(stagingFile()));
}

TEST_F(ScriptUpdate, TheStagingCopyIsStagedInTheUsersOwnTemporaryFolder) {
    QTemporaryDir shared;
    const UserTempFolderOverride sharedTemp(shared.path());
    // What another user's relay left in the shared folder, beyond this user's reach.
    ASSERT_TRUE(QDir(shared.path()).mkpath(TWhatsEngineJS::StagingFileName() + u"/x"));

    // No setStagingFolder call here, so the default staging path is what gets tested.
    auto holder = std::make_unique<TWhatsEngineJS>(runtime, prompt, install.folder());
    EXPECT_EQ(holder->StagingPath(), QDir(userTempFolder()).filePath(TWhatsEngineJS::StagingFileName()));
    // Because the shared folder already holds a directory under the staging name, the holder must
    // stage inside its own qorva- folder for the update to succeed.
    EXPECT_TRUE(holder->StagingPath().startsWith(shared.path() + u"/qorva-"));
    EXPECT_TRUE(holder->UpdateNow());
    EXPECT_EQ(holder->JSVersion(), u"2.0.0"_qs);
}

TEST_F(ScriptUpdate, FreshStoredScriptIsReadWithoutDownload) {
    storeVersion1();
    const qsizetype before = scriptRequests();
    auto holder = makeHolder();

    ASSERT_TRUE(holder->UpdateNow());
    EXPECT_EQ(holder->JSVersion(), u"1.0.0"_qs);
    EXPECT_EQ(scriptRequests(), before);
    // A stored script that is read in also stamps the runtime, just as a download does.
    EXPECT_EQ(runtime.stamps, 1);
    EXPECT_EQ(install.readFile(u"wapi.js"_qs), storedForm(stored));

    // Stale: the network goes first and its script replaces the stored one.
    runtime.overdue = true;
    ASSERT_TRUE(holder->UpdateNow());
    EXPECT_EQ(holder->JSVersion(), u"2.0.0"_qs);
    EXPECT_EQ(scriptRequests(), before + 1);
    EXPECT_EQ(install.readFile(u"wapi.js"_qs), storedForm(served));

    // Without automatic updates only the stored file counts, stale or not.
    storeVersion1();
    // Even with overdue still set, turning AutoUpdate off keeps the engine from making any
    // request.
    holder->AutoUpdate = false;
    ASSERT_TRUE(holder->UpdateNow());
    EXPECT_EQ(holder->JSVersion(), u"1.0.0"_qs);
    EXPECT_EQ(scriptRequests(), before + 1);

    // With nothing stored and nothing held there is no script.
    QFile::remove(runtime.pathJs);
    auto empty = makeHolder();
    empty->AutoUpdate = false;
    EXPECT_FALSE(empty->UpdateNow());
    EXPECT_FALSE(empty->Ready());
    EXPECT_TRUE(empty->JSScript().isEmpty());
    EXPECT_TRUE(empty->JSVersion().isEmpty());
}

TEST_F(ScriptUpdate, StoredScriptWithoutMarkIsReadInTheCodePage) {
    QStringList ansi = fakeScript(u"//1.0.0;5.4.4.0;78.0.0"_qs);
    // CR LF lines with the accented text swapped for its single-byte code-page form and no mark;
    // the holder must still yield the original lines.
    QByteArray bytes = utf8Lines(ansi, QByteArrayLiteral("\r\n"));
    bytes.replace("olá, ação", "ol\xE1, a\xE7\xE3o");
    install.writeFile(u"wapi.js"_qs, bytes);
    auto holder = makeHolder();
    ASSERT_TRUE(holder->UpdateNow());
    EXPECT_EQ(holder->JSScript(), ansi);
    // Read from where it is stored, it is not written back.
    EXPECT_EQ(install.readFile(u"wapi.js"_qs), bytes);
}

TEST_F(ScriptUpdate, BrokenStoredScriptIsRefused) {
    QStringList broken = fakeScript();
    broken[0] = u"//Version_JS,Version_EngineMin,Version_CEF4Min"_qs;
    // Two stored scripts that must be refused: one only 20 lines long, and one whose header uses
    // commas, so it has no separator.
    for (const QStringList& lines : {fakeScript(u"//1.0.0;5.4.4.0;78.0.0"_qs, 20), broken}) {
        install.writeFile(u"wapi.js"_qs, storedForm(lines));
        auto holder = makeHolder();
        EXPECT_FALSE(holder->UpdateNow());
        EXPECT_FALSE(holder->Ready());
        EXPECT_TRUE(holder->JSScript().isEmpty());
        // A refused script never stamps the runtime.
        EXPECT_EQ(runtime.stamps, 0);
    }
}

TEST_F(ScriptUpdate, UntrustedCertificateIsRefused) {
    configure(server->https(u"/wapi.js"_qs), QString());
    auto holder = makeHolder();
    EXPECT_FALSE(holder->UpdateNow());
    EXPECT_FALSE(holder->Ready());
    // A refused download writes neither the stored script nor a staging copy.
    EXPECT_FALSE(QFileInfo::exists(runtime.pathJs));
    EXPECT_FALSE(QFileInfo::exists(stagingFile()));
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Warning);
    EXPECT_EQ(prompt.shown[0].title, QCoreApplication::applicationName());
    EXPECT_TRUE(prompt.shown[0].text.startsWith(u"Erro HTTP GET (wapi.js) "));
    EXPECT_TRUE(prompt.shown[0].text.contains(u"certificate")) << prompt.shown[0].text.toStdString();

    // A stored script stands in for the refused download.
    storeVersion1();
    runtime.overdue = true;
    ASSERT_TRUE(holder->UpdateNow());
    EXPECT_EQ(holder->JSVersion(), u"1.0.0"_qs);
    EXPECT_EQ(install.readFile(u"wapi.js"_qs), storedForm(stored));
}

TEST_F(ScriptUpdate, AuthoritiesFileMayBeNamedRelativeToTheProgram) {
    QFile::copy(server->caFile(), install.path(u"autoridades.pem"_qs));
    configure(server->https(u"/wapi.js"_qs), u"autoridades.pem"_qs);
    auto holder = makeHolder();
    EXPECT_TRUE(holder->UpdateNow());
    EXPECT_EQ(holder->JSVersion(), u"2.0.0"_qs);
}

TEST_F(ScriptUpdate, SilentServerTimesOutWithinTheLimit) {
    configure(server->silent(u"/wapi.js"_qs), server->caFile());
    auto holder = makeHolder();
    // The limit appears to be in seconds: a one-second limit must fail after at least 900 ms but
    // well under 5 s.
    holder->AutoUpdateTimeOut = 1;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(holder->UpdateNow());
    EXPECT_GE(elapsed.elapsed(), 900);
    EXPECT_LT(elapsed.elapsed(), 5000);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(u"Erro HTTP GET (wapi.js) "));
    EXPECT_TRUE(prompt.shown[0].text.contains(u"timed out")) << prompt.shown[0].text.toStdString();
}

TEST_F(ScriptUpdate, MissingScriptFallsBackToTheStoredOne) {
    // The 404 produces one prompt with the exact text, and then the stale stored script is still
    // used.
    configure(server->https(u"/nao-existe.js"_qs), server->caFile());
    storeVersion1();
    runtime.overdue = true;
    auto holder = makeHolder();
    ASSERT_TRUE(holder->UpdateNow());
    EXPECT_EQ(holder->JSVersion(), u"1.0.0"_qs);
    EXPECT_EQ(install.readFile(u"wapi.js"_qs), storedForm(stored));
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, u"Erro HTTP GET (wapi.js) HTTP 404"_qs);
}

TEST_F(ScriptUpdate, InvalidDownloadIsRejectedAndTheStoredScriptKept) {
    // Copies the served script with a single line replaced, so each case breaks exactly one check.
    const auto with = [this](int index, const QString& line) {
        QStringList lines = served;
        lines[index] = line;
        return lines;
    };
    struct Case {
        const char* what;
        QStringList lines;
    };
    const Case cases[] = {
        {"1399 lines", served.mid(0, TWhatsEngineJS::kMinLines - 1)},
        {"one line", served.mid(0, 1)},
        {"header without separator", with(0, u"//Version_JS"_qs)},
        {"header without a column", with(0, u"//Version_JS;Version_CEF4Min"_qs)},
        {"no value line", with(1, u"//"_qs)},
        {"no !window.Store", with(kNotStoreLine, u"if (window.Store) {}"_qs)},
        {"no window.WAPI", with(kWapiLine, u"var api = {};"_qs)},
        {"no window.Store.Chat.", with(kChatLine, u"window.Store.Chats = [];"_qs)},
    };
    // Overdue, so every case downloads first and must then fall back to the freshly stored 1.0.0.
    runtime.overdue = true;
    for (const Case& c : cases) {
        server->serve(u"wapi.js"_qs, utf8Lines(c.lines));
        storeVersion1();
        auto holder = makeHolder();
        EXPECT_TRUE(holder->UpdateNow()) << c.what;
        EXPECT_EQ(holder->JSVersion(), u"1.0.0"_qs) << c.what;
        EXPECT_EQ(install.readFile(u"wapi.js"_qs), storedForm(stored)) << c.what;
        EXPECT_FALSE(QFileInfo::exists(stagingFile())) << c.what;
    }
    // Unlike a 404 or a certificate failure, a rejected download raises no runtime error and shows
    // no prompt.
    EXPECT_FALSE(runtime.error);
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(ScriptUpdate, ScriptForANewerEngineDisablesItForTheRun) {
    server->serve(u"wapi.js"_qs, utf8Lines(fakeScript(u"//3.0.0;5.4.5.0;78.0.0"_qs)));
    storeVersion1();
    runtime.overdue = true;
    auto holder = makeHolder();
    EXPECT_FALSE(holder->UpdateNow());
    EXPECT_TRUE(runtime.error);
    EXPECT_FALSE(holder->Ready());
    // The stored script is kept on disk, but is refused too until the program restarts.
    EXPECT_EQ(install.readFile(u"wapi.js"_qs), storedForm(stored));
    // Not overdue, so the stored script alone is consulted, and it is still refused.
    runtime.overdue = false;
    EXPECT_FALSE(holder->UpdateNow());
}

TEST_F(ScriptUpdate, FailedRefreshKeepsTheHeldScript) {
    auto holder = makeHolder();
    ASSERT_TRUE(holder->UpdateNow());
    // The server now answers 404 and the stored file is gone, so the held copy is the only good
    // script left.
    server->remove(u"wapi.js"_qs);
    QFile::remove(runtime.pathJs);
    runtime.overdue = true;

    // The script in memory is still good: it is written back and counts as loaded.
    EXPECT_TRUE(holder->UpdateNow());
    EXPECT_TRUE(holder->Ready());
    EXPECT_EQ(holder->JSVersion(), u"2.0.0"_qs);
    EXPECT_EQ(install.readFile(u"wapi.js"_qs), storedForm(served));
    // The first load stamps once and the write-back of the held script stamps again.
    EXPECT_EQ(runtime.stamps, 2);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.contains(u"404"));
}

TEST_F(ScriptUpdate, ConfiguredPlainAddressIsFetched) {
    // A plain http address with no authorities configured is fetched without any certificate
    // check.
    configure(server->http(u"/wapi.js"_qs), QString());
    auto holder = makeHolder();
    EXPECT_TRUE(holder->UpdateNow());
    EXPECT_EQ(holder->JSVersion(), u"2.0.0"_qs);
}

} // namespace
