#include "../engine/EngineFixture.h"

#include "relay/TWhatsEngineRelayAdapter.h"
#include "relay/engine/ResponseRecords.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

const QString kNumber = u"1198765432"_qs;
const QString kId = u"551198765432@c.us"_qs;

// The relay's adapter over an engine whose console is the tests' fake.
class RelayAdapterTest : public EngineFixture {
protected:
    RelayAdapterTest() {
        adapter.emplace(*engine, clock);
        engine->setRandomSource([](int) { return 0; });
        // While it runs, each turn of the event loop moves time on: the engine's timers fire and a
        // wait's limit passes, as they would in real time while the relay waits for the page.
        timeRuns.setInterval(0);
        QObject::connect(&timeRuns, &QTimer::timeout, [this] { clock.advance(100); });
    }

    void connectedSession() {
        holdScript();
        adapter->FormQrCodeStart();
        ASSERT_NE(console, nullptr);
        console->notify(TTypeHeader::Th_Connected);
        console->host.scripts.clear();
        trace.clear();
    }

    QStringList sentScripts(const QString& kind) {
        clock.advance(engine->Config().AutoDelay());
        return console->host.scripts.filter(kind);
    }

    std::optional<TWhatsEngineRelayAdapter> adapter;
    QTimer timeRuns;
};

} // namespace

TEST_F(RelayAdapterTest, AppliesTheRelaySettingsAndAHandlerForEveryEngineEvent) {
    EXPECT_EQ(engine->FormQrCodeType(), TFormQrCodeType::Ft_Http);
    EXPECT_EQ(engine->InjectJS().AutoUpdateTimeOut, 10);
    EXPECT_EQ(engine->Config().AutoDelay(), 1000);
    EXPECT_EQ(engine->AjustNumber().LengthPhone(), 8);
    EXPECT_EQ(engine->AjustNumber().DDIDefault(), 55);

    EXPECT_TRUE(engine->OnGetAllContactList && engine->OnAfterInjectJS && engine->OnAfterInitialize &&
                engine->OnGetQrCode && engine->OnGetChatList && engine->OnGetUnReadMessages &&
                engine->OnGetStatus && engine->OnGetBatteryLevel && engine->OnIsConnected &&
                engine->OnGetCheckIsValidNumber && engine->OnGetIsDelivered && engine->OnUpdateJS &&
                engine->OnErroAndWarning && engine->OnGetMyNumber && engine->OnDisconnected &&
                engine->OnDisconnectedBrute);
    EXPECT_TRUE(engine->hasOnLowBattery());

    // Events raised with no relay callback set yet are harmless.
    connectedSession();
    console->notify(TTypeHeader::Th_GetMyNumber, u"551198765432"_qs);
    console->notify(TTypeHeader::Th_Disconnected);
}

TEST_F(RelayAdapterTest, LoginSelectsTheQrCodeInsideTheConsoleAndShowsIt) {
    engine->setFormQrCodeType(TFormQrCodeType::Ft_Desktop);
    holdScript();
    EXPECT_FALSE(adapter->consoleExists());
    EXPECT_FALSE(adapter->Auth());

    adapter->FormQrCodeStart();
    EXPECT_EQ(engine->FormQrCodeType(), TFormQrCodeType::Ft_Http);
    ASSERT_TRUE(adapter->consoleExists());
    EXPECT_TRUE(trace.contains(u"StartQrCode %1 1"_qs.arg(int(TFormQrCodeType::Ft_Http))));

    EXPECT_FALSE(adapter->FormQrCodeShowing());
    adapter->showFormQrCode();
    EXPECT_TRUE(adapter->FormQrCodeShowing());

    // Logged in: the engine's own number as it formats it.
    console->notify(TTypeHeader::Th_Connected);
    console->notify(TTypeHeader::Th_Initialized);
    EXPECT_TRUE(adapter->Auth());
    console->notify(TTypeHeader::Th_GetMyNumber, u"551198765432"_qs);
    EXPECT_EQ(adapter->MyNumber(), engine->MyNumber());
    EXPECT_FALSE(adapter->MyNumber().isEmpty());
}

TEST_F(RelayAdapterTest, SendAndSendFileReachThePage) {
    connectedSession();
    timeRuns.start();
    install.writeFile(u"nota.pdf"_qs, QByteArrayLiteral("%PDF-1.4"));

    EXPECT_EQ(adapter->Send(kNumber, u"Feliz aniversário"_qs, {}).outcome(), PageOutcome::Taken);
    const QStringList texts = sentScripts(u"sendMessageToID"_qs);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains(kId));

    EXPECT_EQ(adapter->SendFile(kNumber, install.path(u"nota.pdf"_qs), {}).outcome(), PageOutcome::Taken);
    const QStringList files = sentScripts(u"nota.pdf"_qs);
    ASSERT_FALSE(files.isEmpty());
    EXPECT_TRUE(files.last().contains(kId));
}

TEST_F(RelayAdapterTest, ANumberThatCannotBeAnIdIsThrownAndNothingIsQueued) {
    connectedSession();
    timeRuns.start();
    install.writeFile(u"nota.pdf"_qs, QByteArrayLiteral("%PDF-1.4"));
    // A letter whose number is short runs into its extension; an over-long number stays no id.
    const QString bad[] = {u""_qs, u"12345"_qs, u"12345678.i"_qs, u"5511987654321234"_qs, u"11\"9876543"_qs};
    for (const QString& number : bad) {
        SCOPED_TRACE(number.toStdString());
        EXPECT_ANY_THROW((void)adapter->Send(number, u"oi"_qs, {}));
        EXPECT_ANY_THROW((void)adapter->SendFile(number, install.path(u"nota.pdf"_qs), {}));
    }
    EXPECT_EQ(engine->commandsInFlight(), 0);

    // An empty text, which the engine reports through its error event, counts as accepted; an
    // attachment the engine cannot read did not go.
    EXPECT_EQ(adapter->Send(kNumber, {}, {}).outcome(), PageOutcome::Taken);
    install.writeFile(u"vazio.pdf"_qs, {});
    for (const QString& file :
         {install.path(u"falta.pdf"_qs), install.path(u"vazio.pdf"_qs), install.path(QString())}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(adapter->SendFile(kNumber, file, {}).outcome(), PageOutcome::NotTaken);
    }
}

// A send returns once the page has answered, or after the bound: taken, refused or not taken, for
// texts and files alike. Without an answer within the bound the call may still be running: the
// answer is pending, and the page's late answer fills it in.
TEST_F(RelayAdapterTest, SendWaitsForThePageAndALateAnswerStillCounts) {
    connectedSession();
    timeRuns.start();
    install.writeFile(u"nota.pdf"_qs, QByteArrayLiteral("%PDF-1.4"));
    const struct {
        const char* name;
        std::optional<TPageAnswer> answer;
        bool dropHeld; // the page goes away with the call unanswered
        std::optional<PageOutcome> expect;
    } cases[] = {
        {"ran", TPageAnswer::Ran, false, PageOutcome::Taken},
        {"refused by the script", TPageAnswer::Refused, false, PageOutcome::Refused},
        {"raised in the page", TPageAnswer::NotRun, false, PageOutcome::NotTaken},
        {"page gone before answering", std::nullopt, true, PageOutcome::NotTaken},
        {"no answer within the bound", std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        for (const bool file : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (file ? " (file)" : " (text)"));
            console->host.pageAnswer = c.answer;
            console->host.heldAnswers.clear();
            // The page is destroyed while the call waits: its held answer goes unanswered.
            QTimer pageGoes;
            pageGoes.setInterval(0);
            QObject::connect(&pageGoes, &QTimer::timeout, [this] { console->host.heldAnswers.clear(); });
            if (c.dropHeld)
                pageGoes.start();
            const QDateTime before = clock.now();
            const SendAnswer answer = file ? adapter->SendFile(kNumber, install.path(u"nota.pdf"_qs), {})
                                           : adapter->Send(kNumber, u"oi"_qs, {});
            pageGoes.stop();
            EXPECT_EQ(answer.outcome(), c.expect);
            const qint64 waited = before.msecsTo(clock.now());
            if (c.answer || c.dropHeld) {
                EXPECT_LT(waited, RelayEngine::kSendTimeoutMs);
            } else {
                EXPECT_GE(waited, RelayEngine::kSendTimeoutMs);
                ASSERT_EQ(console->host.heldAnswers.size(), 1);
                console->host.heldAnswers.takeFirst()(TPageAnswer::Ran);
                EXPECT_EQ(answer.outcome(), PageOutcome::Taken);
            }
        }
    }

    // Without a connection nothing reaches the page, and nothing is waited for long.
    console->host.pageAnswer = TPageAnswer::Ran;
    console->host.executeThrows = true;
    EXPECT_EQ(adapter->Send(kNumber, u"oi"_qs, {}).outcome(), PageOutcome::NotTaken);
    EXPECT_EQ(adapter->SendFile(kNumber, install.path(u"nota.pdf"_qs), {}).outcome(), PageOutcome::NotTaken);
}

// The page uploads an attachment before it answers: the wait grows with the file's size.
TEST_F(RelayAdapterTest, TheWaitForAnAttachmentGrowsWithItsSize) {
    connectedSession();
    const qint64 size = 20 * RelayEngine::kBytesPerExtraSecond;
    install.writeFile(u"grande.pdf"_qs, QByteArray(size, 'x'));
    console->host.pageAnswer = std::nullopt;
    const QDateTime before = clock.now();
    timeRuns.start();
    const SendAnswer answer = adapter->SendFile(kNumber, install.path(u"grande.pdf"_qs), {});
    EXPECT_TRUE(answer.pending());
    EXPECT_GE(before.msecsTo(clock.now()), RelayEngine::kSendTimeoutMs + 20000);
    EXPECT_LT(before.msecsTo(clock.now()), RelayEngine::kSendTimeoutMs + 22000);
    EXPECT_EQ(RelayEngine::sendFileTimeoutMs(size), RelayEngine::kSendTimeoutMs + 20000);
}

TEST_F(RelayAdapterTest, EngineEventsReachTheRelayCallbacks) {
    int myNumber = 0;
    int disconnected = 0;
    int brute = 0;
    adapter->onGetMyNumber = [&] { ++myNumber; };
    adapter->onDisconnected = [&] { ++disconnected; };
    adapter->onDisconnectedBrute = [&] { ++brute; };
    connectedSession();

    console->notify(TTypeHeader::Th_GetMyNumber, u"551198765432"_qs);
    EXPECT_EQ(myNumber, 1);
    console->notify(TTypeHeader::Th_Disconnected);
    EXPECT_EQ(disconnected, 1);
    console->notify(TTypeHeader::Th_ForceDisconnect);
    EXPECT_EQ(brute, 1);

    // Once the relay has gone, the engine reports to no one.
    adapter.reset();
    EXPECT_FALSE(engine->OnGetMyNumber);
    EXPECT_FALSE(engine->OnDisconnected);
    EXPECT_FALSE(engine->OnDisconnectedBrute);
}

// The page's answer to an account check, and its delivery reports, reach the relay as the relay
// reads them; neither is asked for while the session is not logged in.
TEST_F(RelayAdapterTest, AccountChecksAndDeliveryReportsReachTheRelay) {
    QStringList checked;
    QList<DeliveryReport> reports;
    adapter->onNumberChecked = [&](const QString& id, bool valid) {
        checked << id + (valid ? u" +" : u" -");
    };
    adapter->onDeliveryReport = [&](const DeliveryReport& report) { reports << report; };
    connectedSession();
    adapter->NewCheckIsValidNumber(kId);
    adapter->CheckDelivered();
    EXPECT_TRUE(sentScripts(u"checkNumberStatus"_qs).isEmpty());
    EXPECT_TRUE(sentScripts(u"getDelivered"_qs).isEmpty());

    console->notify(TTypeHeader::Th_Initialized);
    ASSERT_TRUE(adapter->Auth());
    adapter->NewCheckIsValidNumber(kId);
    const QStringList asked = sentScripts(u"checkNumberStatus"_qs);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(kId));
    const auto answer =
        TClassPadrao::Create<TReturnCheckNumber>(u"{\"id\":\"551198765432@c.us\",\"valid\":false}"_qs);
    console->records.checkedNumber(*answer);
    EXPECT_EQ(checked, QStringList{u"551198765432@c.us -"_qs});

    adapter->CheckDelivered();
    EXPECT_EQ(sentScripts(u"getDelivered"_qs).size(), 1);
    console->notify(
        TTypeHeader::Th_getIsDelivered,
        uR"({"result":{"id":"true_551198765432@c.us_3EB0","contact":"551198765432@c.us","status":3,"body":"oi"}})"_qs);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].id, u"true_551198765432@c.us_3EB0"_qs);
    EXPECT_EQ(reports[0].contact, u"551198765432@c.us"_qs);
    EXPECT_EQ(reports[0].status, 3);
    EXPECT_EQ(reports[0].body, u"oi"_qs);
}

// A browser brought back after a crash: the session is not connected from the crash until the
// recovered page has the script again, whatever the console announces meanwhile. A new document
// (a logout) is no recovery.
TEST_F(RelayAdapterTest, ASessionBeingBroughtBackReachesTheRelayAsReconnecting) {
    int changes = 0;
    adapter->onReconnecting = [&] { ++changes; };
    connectedSession();
    console->notify(TTypeHeader::Th_Initialized);
    EXPECT_FALSE(adapter->reconnecting());

    engine->session().set(SessionState::Phase::Recovering); // what the console does on a crash
    EXPECT_TRUE(adapter->reconnecting());
    EXPECT_EQ(changes, 1);
    for (const TTypeHeader kind : {TTypeHeader::Th_Connecting, TTypeHeader::Th_Connected}) {
        console->notify(kind);
        EXPECT_TRUE(adapter->reconnecting()) << int(kind);
    }
    console->notify(TTypeHeader::Th_Initialized);
    EXPECT_FALSE(adapter->reconnecting());
    EXPECT_EQ(changes, 2);

    console->notify(TTypeHeader::Th_Connecting);
    EXPECT_FALSE(adapter->reconnecting());
    EXPECT_EQ(engine->session().phase(), SessionState::Phase::Connecting);
    EXPECT_EQ(changes, 2);
}

TEST_F(RelayAdapterTest, ShutDownEndsTheEngineOnceWithoutAskingEvenAfterADisconnect) {
    connectedSession();
    adapter->Disconnect();
    QCoreApplication::processEvents();
    adapter->ShutDown();
    adapter->ShutDown();
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_EQ(application.trace.count(u"terminate"_qs), 1);
    EXPECT_EQ(application.trace.count(u"releaseRuntime"_qs), 1);
}

TEST_F(RelayAdapterTest, ConsoleCallsNeedAConsoleAndShowIt) {
    // Without a console nothing happens.
    adapter->showConsole();
    adapter->hideConsole();
    adapter->setConsoleCaption(u"Parlomat"_qs);
    adapter->hideConsoleTopPanel();

    connectedSession();
    adapter->showConsole();
    EXPECT_TRUE(console->showing);
    // Whatever the console is, the calls reach it.
    adapter->setConsoleCaption(u"Parlomat / 1198765432"_qs);
    adapter->hideConsoleTopPanel();
    adapter->hideConsole();
    EXPECT_EQ(console->caption, u"Parlomat / 1198765432");
    EXPECT_TRUE(console->topPanelHidden);
    EXPECT_FALSE(console->showing);
}

// The relay reads the unread replies without marking them read, and sees each message with its
// sender, its text and whether it came from a group.
TEST_F(RelayAdapterTest, UnreadMessagesAreAskedForWithoutMarkingThemReadAndPassedOn) {
    ASSERT_NO_FATAL_FAILURE(connectedSession());
    adapter->GetUnReadMessages();
    const QStringList scripts = sentScripts(u"WAPI."_qs);
    EXPECT_EQ(scripts.filter(u"WAPI.getUnreadMessages("_qs).size(), 1) << scripts.join(u'\n').toStdString();
    EXPECT_TRUE(scripts.filter(u"sendSeen"_qs).isEmpty());

    QList<UnreadMessage> seen;
    adapter->onUnreadMessages = [&seen](const QList<UnreadMessage>& messages) { seen = messages; };
    const auto chats = TClassPadrao::Create<TChatList>(QStringLiteral(
        R"({"result":[{"id":"5511912345678@c.us","kind":"chat","isGroup":false,"messages":[)"
        R"({"id":"false_5511912345678@c.us_3EB0A","body":"Sair!","type":"chat","from":"5511912345678@c.us","fromMe":false},)"
        R"({"id":"true_5511912345678@c.us_3EB0B","body":"oi","type":"chat","from":"5511987654321@c.us","fromMe":true},)"
        R"({"id":"false_5511912345678@c.us_3EB0C","type":"image","caption":"sair","isMedia":true,"from":"5511912345678@c.us"}]},)"
        R"({"id":"120363025246125486@g.us","kind":"group","isGroup":true,"messages":[)"
        R"({"id":"false_120363025246125486@g.us_3EB0D","body":"sair","type":"chat","from":"120363025246125486@g.us"}]}]})"));
    ASSERT_TRUE(engine->OnGetUnReadMessages);
    engine->OnGetUnReadMessages(*chats);
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].id, u"false_5511912345678@c.us_3EB0A"_qs);
    EXPECT_EQ(seen[0].from, u"5511912345678@c.us"_qs);
    EXPECT_EQ(seen[0].body, u"Sair!"_qs);
    EXPECT_FALSE(seen[0].fromMe || seen[0].group);
    EXPECT_TRUE(seen[1].fromMe);
    EXPECT_TRUE(seen[2].body.isEmpty()); // a picture's caption is no reply
    EXPECT_TRUE(seen[3].group);
    EXPECT_EQ(seen[3].from, u"120363025246125486@g.us"_qs);
}
