// The relay's main window over the real engine and browser, in this process, against the WhatsApp
// Web stand-in: the tray's new login logs the account out, the page shows the QR code again, and
// after the new scan the script is injected again and a letter reaches WhatsApp.
#include "QuietEngineApplication.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"
#include "WhatsAppStandIn.h"

#include "common/platform/Clock.h"
#include "relay/TWhatsEngineRelayAdapter.h"
#include "relay/app/TfrmPrincipalWS.h"
#include "relay/browser/TFrmConsoleAdapter.h"
#include "relay/engine/TCEFConfig.h"
#include "relay/engine/TWhatsEngine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

class RelaySessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.port(), 0) << "the stand-in did not start";
        for (const char* folder : {"EnvioWhats/Enviados", "EnvioWhats/NaoEnviados"})
            ASSERT_TRUE(QDir().mkpath(install.path(QString::fromLatin1(folder))));
        install.writeFile(u"enderecos.ini"_qs, server.addresses());
        install.writeFile(u"libcef.dll"_qs, {});
        runtime = std::make_unique<TCEFConfig>(clock, install.path(u"Parlomat.exe"_qs));
        ASSERT_TRUE(runtime->StartMainProcess());
        engine = std::make_unique<TWhatsEngine>(*runtime, clock, prompt, application,
                                                makeFrmConsoleFactory(clock, *runtime, prompt));
        adapter = std::make_unique<TWhatsEngineRelayAdapter>(*engine, clock);
        window = std::make_unique<TfrmPrincipalWS>(
            install.folder(), *adapter, clock, prompt,
            TfrmPrincipalWS::Processes{[](const QString&) { return 1; },
                                       [] { return ProcessTable{ProcessRow{}}; }});
        QObject::connect(window.get(), &TfrmPrincipalWS::quitRequested, [this] { ++quits; });
    }
    void TearDown() override {
        if (window)
            window->finishProgram();
        window.reset();
        adapter.reset();
        engine.reset();
        runtime.reset();
    }

    bool state(const char* until) {
        return server
            .request(u"control/state?until=%1&timeout=60000"_qs.arg(QLatin1String(until)), false, 70000)
            .value(u"waited")
            .toBool();
    }
    int sentTo(const QString& id, int atLeast) {
        return server
            .request(u"control/sent?to=%1&min=%2&timeout=60000"_qs.arg(id).arg(atLeast), false, 70000)
            .value(u"count")
            .toInt();
    }

    WhatsAppStandIn server;
    TempInstall install;
    SystemClock clock;
    ScriptedPrompt prompt;
    QuietEngineApplication application;
    std::unique_ptr<TCEFConfig> runtime;
    std::unique_ptr<TWhatsEngine> engine;
    std::unique_ptr<TWhatsEngineRelayAdapter> adapter;
    std::unique_ptr<TfrmPrincipalWS> window;
    int quits = 0;
};

} // namespace

TEST_F(RelaySessionTest, ANewLoginFromTheTrayGivesAWorkingSession) {
    ASSERT_TRUE(window->FormCreate());
    ASSERT_TRUE(state("qr"));
    server.request(u"control/login"_qs, true);
    ASSERT_TRUE(state("loggedIn"));
    // The connected notice goes to the account itself (its number without the ninth digit).
    const QString self = u"551187654321@c.us"_qs;
    ASSERT_GE(sentTo(self, 1), 1);

    prompt.answers << true;
    window->novoLogin();
    ASSERT_TRUE(state("qr")) << "the page did not go back to the QR code";
    server.request(u"control/login"_qs, true);
    ASSERT_TRUE(state("loggedIn"));
    // The script is injected again and the login detected afresh: the own number is reported again,
    // and the connected notice goes out once more.
    ASSERT_GE(sentTo(self, 2), 2);
    EXPECT_EQ(quits, 0);

    install.writeFile(u"EnvioWhats/ANIVER1198765432.ini"_qs,
                      QByteArrayLiteral("Feliz aniversario, Ana!\r\n"));
    ASSERT_GE(sentTo(u"551198765432@c.us"_qs, 1), 1) << "the letter did not reach WhatsApp";
    EXPECT_TRUE(waitUntil(
        [this] { return QFile::exists(install.path(u"EnvioWhats/Enviados/ANIVER1198765432.ini"_qs)); },
        20000));
}
