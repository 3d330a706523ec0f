// The console window on a real browser, against the WhatsApp Web stand-in.
#include "ConsoleStandInFixture.h"

#include "relay/browser/TFrmConsole.h"
#include "relay/devtools/HeadlessBrowser.h"

#include "common/platform/Clock.h"
#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/ResponseRecords.h"
#include "relay/engine/TCEFConfig.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempInstall.h"

#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <signal.h>

namespace {

// Each test drives a console against the test server. Notices go to kinds and owner, and waitUntil
// polls a condition until it holds or the time limit in ms runs out.
class ConsoleOnStandIn : public ConsoleStandInFixture {
protected:
    // Returns false if no QR code arrives or if Th_Initialized is not announced within 20 s. The
    // login is triggered on the server only after a code was delivered, as a scan would be.
    bool connectAndLogIn() {
        console->Connect();
        console->StartQrCode(TFormQrCodeType::Ft_None, false);
        if (!waitUntil([this] { return !owner.qrCodes.isEmpty(); }, 20000))
            return false;
        server.request(u"control/login"_qs, true);
        return waitUntil([this] { return announced(TTypeHeader::Th_Initialized); }, 20000);
    }
};

TEST_F(ConsoleOnStandIn, WholeSessionFromQrCodeToOrderlyEnd) {
    console->Connect();
    EXPECT_TRUE(console->Conectado());
    // The first notice of a session is Th_Connecting.
    EXPECT_EQ(kinds.value(0), TTypeHeader::Th_Connecting);

    console->StartQrCode(TFormQrCodeType::Ft_None, false);
    EXPECT_TRUE(announced(TTypeHeader::Th_ConnectingFt_Desktop));
    // With Ft_None the code window stays hidden, and the code reaches the owner as PNG bytes
    // instead.
    EXPECT_FALSE(console->FormQrCode()->isVisible());
    ASSERT_TRUE(waitUntil([this] { return !owner.qrCodes.isEmpty(); }, 20000)) << "no QR code delivered";
    const QImage code = QImage::fromData(owner.qrCodes.first(), "PNG");
    EXPECT_EQ(code.size(), QSize(264, 264));
    EXPECT_FALSE(announced(TTypeHeader::Th_Connected)) << "logged in before the scan";

    server.request(u"control/login"_qs, true);
    ASSERT_TRUE(waitUntil([this] { return announced(TTypeHeader::Th_Connected); }, 20000));
    EXPECT_EQ(kinds.count(TTypeHeader::Th_Connected), 1);
    EXPECT_GE(console->session().PaginaId(), 20); // later titles count on from 20
    ASSERT_TRUE(waitUntil([this] { return announced(TTypeHeader::Th_Initialized); }, 20000));
    EXPECT_EQ(owner.afterInject, 1);
    EXPECT_TRUE(
        server.request(u"control/state?until=script&timeout=5000"_qs, false).value(u"scriptActive").toBool());

    // Quotes, a backslash and accented letters must reach the page unchanged through the script's
    // escaping.
    const QString text = u"Olá, \"Ana\"! Ação \\ até já"_qs;
    console->session().commands().Send(u"5521998765432@c.us"_qs, text);
    const QJsonObject sent = server.request(u"control/sent?min=1&timeout=10000"_qs, false);
    ASSERT_EQ(sent.value(u"count").toInt(), 1);
    const QJsonObject message = sent.value(u"messages").toArray().first().toObject();
    EXPECT_EQ(message.value(u"to").toString(), u"5521998765432@c.us"_qs);
    EXPECT_EQ(message.value(u"text").toString(), text);

    // The orderly end; the engine's forced close may add a second CONSOLE_DESTROY_PARENT.
    bool secondSent = false;
    kinds.clear();
    // Stands in for the engine's forced close: on the first Th_Disconnected a second
    // destroy-parent is posted. secondSent keeps it to one post, and the null check skips it once
    // the console is gone. Th_Destroy must still be announced only once.
    console->setOnNotificationCenter([&](TTypeHeader kind, const QString&, const TResponseRecord*) {
        kinds.append(kind);
        if (kind == TTypeHeader::Th_Disconnected && !secondSent && console) {
            secondSent = true;
            console->postDestroyParent();
        }
    });
    console->postFinalize();
    // console becomes null once the console object has been destroyed, and that is the end being
    // waited for.
    ASSERT_TRUE(waitUntil([this] { return console.isNull(); }, 20000)) << "console did not end";
    ASSERT_FALSE(kinds.isEmpty());
    EXPECT_EQ(kinds.first(), TTypeHeader::Th_Disconnecting);
    EXPECT_EQ(kinds.last(), TTypeHeader::Th_Destroy);
    EXPECT_EQ(kinds.count(TTypeHeader::Th_Destroy), 1);
    // indexOf gives the first occurrence, so the checks that follow order the first notice of each
    // kind.
    const auto first = [this](TTypeHeader kind) { return kinds.indexOf(kind); };
    EXPECT_LT(first(TTypeHeader::Th_Disconnecting), first(TTypeHeader::Th_Disconnected));
    EXPECT_LT(first(TTypeHeader::Th_Disconnected), first(TTypeHeader::Th_Destroying));
    EXPECT_LT(first(TTypeHeader::Th_Destroying), first(TTypeHeader::Th_Destroy));
}

TEST_F(ConsoleOnStandIn, CommandsAfterDisConnectAreRefusedAndTheConsoleCanConnectAgain) {
    ASSERT_TRUE(connectAndLogIn());
    console->DisConnect();
    EXPECT_FALSE(console->Conectado());
    // After DisConnect, both direct scripts and queued commands throw ConsoleNotConnected, and the
    // page id is reset to 0.
    EXPECT_THROW(console->ExecuteJS(u"1"_qs, TRunMode::Direct), ConsoleNotConnected);
    EXPECT_THROW(console->session().commands().Send(u"5521998765432@c.us"_qs, u"x"_qs), ConsoleNotConnected);
    EXPECT_EQ(console->session().PaginaId(), 0);

    // A kept login: the new browser logs in from the profile without a scan.
    kinds.clear();
    // The flags are cleared so the second Connect's notices are seen fresh.
    owner.connected = owner.initialized = false;
    console->Connect();
    EXPECT_TRUE(waitUntil([this] { return announced(TTypeHeader::Th_Initialized); }, 20000));
    // A login count of 1 means the server saw no second login, so the reconnect reused the
    // profile.
    EXPECT_EQ(
        server.request(u"control/state"_qs, false).value(u"counters").toObject().value(u"logins").toInt(), 1);
}

// Even without Connect, finalizing gives all four end notices, in order and with nothing else
// among them.
TEST_F(ConsoleOnStandIn, ShutdownWithoutABrowserStillAnnouncesItsEnd) {
    console->postFinalize();
    ASSERT_TRUE(waitUntil([this] { return console.isNull(); }, 20000));
    EXPECT_EQ(kinds, (QList<TTypeHeader>{TTypeHeader::Th_Disconnecting, TTypeHeader::Th_Disconnected,
                                         TTypeHeader::Th_Destroying, TTypeHeader::Th_Destroy}));
}

} // namespace

TEST_F(ConsoleOnStandIn, ABrowserKilledComesBackWithItsLoginOrEndsTheSessionForANewScan) {
    constexpr int kLimitMs = 20000;
    // A 20 s limit for a recovered login to prove itself; the waits below are measured against it.
    console->session().setRecoveredLoginLimit(kLimitMs);
    ASSERT_TRUE(connectAndLogIn());
    // The browser writes the login to its profile a few seconds after the page stored it.
    waitUntil([] { return false; }, 10000);
    int lost = 0;
    console->setOnNotificationCenter([&](TTypeHeader kind, const QString&, const TResponseRecord*) {
        kinds.append(kind);
        // Th_ForceDisconnect is the notice of a session taken as lost, so lost counts those
        // notices.
        lost += kind == TTypeHeader::Th_ForceDisconnect;
    });
    // SIGKILL gives the browser no chance to close. The console must start connecting again within
    // 10 s while its state still reports recovery.
    const auto killBrowser = [this] {
        kinds.clear();
        HeadlessBrowser* browser = console->session().browser();
        ASSERT_NE(browser, nullptr);
        ::kill(pid_t(browser->pid()), SIGKILL);
        ASSERT_TRUE(waitUntil([this] { return announced(TTypeHeader::Th_Connecting); }, 10000));
        EXPECT_TRUE(owner.state.isRecovering()) << "the session counts as connected while it recovers";
    };

    // The login kept in the profile: the page logs in again by itself, and stays, however long it
    // takes to learn that its login holds: the session is not taken for lost meanwhile.
    server.request(u"control/session-check?delay=7000"_qs, true);
    ASSERT_NO_FATAL_FAILURE(killBrowser());
    ASSERT_TRUE(waitUntil([this] { return announced(TTypeHeader::Th_Connected); }, 30000));
    // Waits the whole limit plus 2 s to show that no loss is announced after a recovered login.
    EXPECT_FALSE(waitUntil([&] { return lost > 0; }, kLimitMs + 2000))
        << "a recovered login was taken for lost";

    // The login gone while the browser was down: the page waits for a scan, so the session ends.
    ASSERT_NO_FATAL_FAILURE(killBrowser());
    // The logout happens while the browser is down, so the restarted page finds no login and waits
    // for a scan.
    server.request(u"control/logout"_qs, true);
    EXPECT_TRUE(waitUntil([&] { return lost > 0; }, kLimitMs + 20000))
        << "the session waited for a scan nobody sees";
    EXPECT_FALSE(announced(TTypeHeader::Th_Connected));
    // Exactly one loss, so the session is not ended twice.
    EXPECT_EQ(lost, 1);
}
