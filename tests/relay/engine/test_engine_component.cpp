/*
 * Tests the engine's own state machine over a fake console, prompt, application and manual clock.
 * The console's notices enter through Int_OnNotificationCenter, which updates Status, reports each
 * change in statuses, and raises the engine's event callbacks. The calls the engine makes on the
 * console and the application are recorded in trace and application.trace, so tests compare the
 * exact steps and their order. Session start, disconnect and shutdown are checked for the messages
 * they show and for the time they wait on the clock, including forced and abandoned ends when the
 * fake console is set not to close.
 */
#include "EngineFixture.h"

#include "common/platform/UserError.h"

#include <QCoreApplication>
#include <functional>

namespace {

// Returns the text of a UserError thrown by the action, or an empty string if nothing was thrown.
// Any other exception passes through to the test.
QString thrownText(const std::function<void()>& action) {
    try {
        action();
    } catch (const UserError& e) {
        return e.text();
    }
    return {};
}

using S = TStatusType;
using T = TTypeHeader;

} // namespace

TEST(EngineStatusText, EveryStatusHasItsText) {
    // Statuses 0 to 11 in order. The trailing space in the Server_Disconnecting text is part of
    // the expected string.
    const std::pair<S, const char16_t*> table[] = {
        {S::Inject_Initialized, u"Conectado com sucesso ao Servidor de serviço"},
        {S::Inject_Initializing, u"Inicializando Servidor de serviço"},
        {S::Inject_Destroying, u"Destruindo e fechando WhatsEngine"},
        {S::Inject_Destroy, u"WhatsEngine finalizado"},
        {S::Server_Disconnected, u"Não Conectado ao Servidor de serviço e WhatsEngine"},
        {S::Server_Disconnecting, u"Desconectado do Servidor de serviço e WhatsEngine "},
        {S::Server_Connected, u"Servidor de serviço Conectado"},
        {S::Server_ConnectedDown, u"Sessão finalizada via Celular"},
        {S::Server_Connecting, u"Aguarde, Conectando ao Servidor de serviço"},
        {S::Server_ConnectingNoPhone, u"Erro ao conectar, Telefone desligado"},
        {S::Server_ConnectingReaderCode, u"Aguardando leitura QR Code"},
        {S::Server_TimeOut, u"Erro ao conectar (TimeOut)"},
    };
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(int(table[i].first), i); // the values are part of the vocabulary
        EXPECT_EQ(TWhatsEngine::StatusToStr(table[i].first), QString::fromUtf16(table[i].second)) << i;
    }
    // Values just outside the range, 12 and −1, give an empty string rather than an error.
    EXPECT_EQ(TWhatsEngine::StatusToStr(static_cast<S>(12)), QString());
    EXPECT_EQ(TWhatsEngine::StatusToStr(static_cast<S>(-1)), QString());
}

TEST(EngineCreation, RefusesARuntimeThatWasNotStarted) {
    TempInstall install;
    ManualClock clock;
    ScriptedPrompt prompt;
    FakeApplication application;
    // The runtime configuration is built but never started, so building the engine must throw
    // before the console factory is needed.
    TCEFConfig runtime{clock, install.path(QStringLiteral("Parlomat.exe"))};
    const QString text = thrownText([&] {
        TWhatsEngine engine(runtime, clock, prompt, application, [](TWhatsEngine&) { return nullptr; });
    });
    EXPECT_TRUE(text.contains(u"GLOBALCEF")) << text.toStdString();
}

class EngineComponentTest : public EngineFixture {};

TEST_F(EngineComponentTest, StartsWithItsDefaults) {
    EXPECT_EQ(engine->Status(), S::Server_Disconnected);
    EXPECT_EQ(engine->StatusToStr(), u"Não Conectado ao Servidor de serviço e WhatsEngine"_qs);
    EXPECT_EQ(engine->FormQrCodeType(), TFormQrCodeType::Ft_Http);
    EXPECT_EQ(engine->LanguageInject(), TLanguageInject::TL_Portugues_BR);
    EXPECT_EQ(engine->BatteryLevel(), -1);
    EXPECT_FALSE(engine->Authenticated());
    EXPECT_EQ(TWhatsEngine::Version(), u"5.4.4.1"_qs);
    EXPECT_EQ(engine->Config().AutoDelay(), 1000);
    EXPECT_EQ(engine->Config().SecondsMonitor(), 3);
    EXPECT_TRUE(engine->Config().ControlSend());
    EXPECT_EQ(engine->Config().LowBatteryIs(), 30);
    EXPECT_EQ(engine->Config().ControlSendTimeSec(), 8);
    EXPECT_EQ(engine->FrmConsole(), nullptr);
    EXPECT_FALSE(engine->FormQrCodeShowing());
}

TEST_F(EngineComponentTest, SessionStartCreatesAndConnectsTheConsole) {
    holdScript();
    // holdScript makes the inject script available; without it the start is refused, as the next
    // test shows. The start turns off the low-battery monitor, connects, then starts the QR flow,
    // and waits at least 30 ms on the clock.
    engine->FormQrCodeStart(false);
    ASSERT_NE(engine->FrmConsole(), nullptr);
    EXPECT_EQ(trace, (QStringList{u"monitorLowBattery off"_qs, u"Connect"_qs, u"StartQrCode 1 0"_qs}));
    EXPECT_EQ(statuses, QList<S>{S::Server_Connecting});
    EXPECT_GE(clock.waited(), 30);

    // A start while the session runs only presents the code again, in view.
    trace.clear();
    // The second start makes no second console; it only repeats StartQrCode with its last argument
    // set to 1.
    engine->FormQrCodeStart(false);
    EXPECT_EQ(consolesMade, 1);
    EXPECT_EQ(trace, QStringList{u"StartQrCode 1 1"_qs});
}

TEST_F(EngineComponentTest, SessionStartWithoutAScriptTellsTheUser) {
    // With no inject script, no console is made and an error prompt is shown.
    engine->FormQrCodeStart(true);
    EXPECT_EQ(engine->FrmConsole(), nullptr);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Error);
    EXPECT_EQ(prompt.shown[0].text, u"Console ainda não obteve os comandos de INJECT JS"_qs);
}

TEST_F(EngineComponentTest, SessionStartWhoseBrowserFailsTellsTheUserAndKeepsTheConsole) {
    holdScript();
    // The browser failure shows the same prompt text as a missing script, and the console made for
    // it is kept.
    nextConnectThrows = true;
    engine->FormQrCodeStart(true);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, u"Console ainda não obteve os comandos de INJECT JS"_qs);
    EXPECT_NE(engine->FrmConsole(), nullptr);
}

TEST_F(EngineComponentTest, SessionStartWhileThePreviousEndsIsRefused) {
    startSession();
    // Th_Disconnecting marks the previous session as still ending, so the new start is refused
    // with its own prompt.
    console->notify(T::Th_Disconnecting);
    engine->FormQrCodeStart(true);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].title, u"Parlomat"_qs);
    EXPECT_EQ(prompt.shown[0].text,
              u"A sessão anterior ainda está sendo finalizada, tente novamente mais tarde"_qs);
    EXPECT_FALSE(trace.contains(u"StartQrCode 1 1"_qs));
}

TEST_F(EngineComponentTest, NothingStartsWhileTheApplicationTerminates) {
    holdScript();
    application.terminating = true;
    engine->FormQrCodeStart(true);
    EXPECT_EQ(consolesMade, 0);
}

TEST_F(EngineComponentTest, KindsThatOnlyChangeTheStatus) {
    startSession();
    // Each of these kinds sets exactly one status and reports it once. Th_Abort leads back to
    // Server_Disconnected.
    const std::pair<T, S> table[] = {
        {T::Th_Connecting, S::Server_Connecting},
        {T::Th_GetQrCodeForm, S::Server_ConnectingReaderCode},
        {T::Th_ConnectingNoPhone, S::Server_ConnectingNoPhone},
        {T::Th_Abort, S::Server_Disconnected},
        {T::Th_Initialized, S::Inject_Initialized},
        {T::Th_Disconnecting, S::Server_Disconnecting},
        {T::Th_Destroying, S::Inject_Destroying},
        {T::Th_Destroy, S::Inject_Destroy},
    };
    for (const auto& [kind, status] : table) {
        statuses.clear();
        engine->Int_OnNotificationCenter(kind, {}, nullptr);
        EXPECT_EQ(engine->Status(), status) << typeHeaderName(kind).toStdString();
        EXPECT_EQ(statuses, QList<S>{status}) << typeHeaderName(kind).toStdString();
    }
    // Kinds the engine leaves alone.
    statuses.clear();
    // These kinds raise no status, and the status stays at the last one set, Inject_Destroy.
    for (T kind : {T::Th_GetQrCodeWEB, T::Th_ConnectingFt_Desktop, T::Th_ConnectingFt_HTTP, T::Th_None})
        engine->Int_OnNotificationCenter(kind, {}, nullptr);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(engine->Status(), S::Inject_Destroy);
}

TEST_F(EngineComponentTest, ConnectingTwiceRaisesNoSecondStatusButClearsTheCodeAgain) {
    startSession();
    int connected = 0;
    QList<QObject*> qrSenders;
    engine->OnConnected = [&](QObject*) { ++connected; };
    engine->OnGetQrCode = [&](QObject* sender, const TResultQRCodeClass& code) {
        EXPECT_TRUE(code.FAQrCode.isEmpty());
        qrSenders << sender;
    };
    // The first Th_Connected sets the status, calls OnConnected, stops the QR capture and sends an
    // empty code to clear the one shown.
    console->notify(T::Th_Connected);
    EXPECT_EQ(engine->Status(), S::Server_Connected);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(statuses, QList<S>{S::Server_Connected});
    EXPECT_EQ(trace, QStringList{u"stopQrCapture"_qs});

    // The repeat raises no new status and no second OnConnected, but the code is cleared again, so
    // qrSenders holds the engine twice.
    console->notify(T::Th_Connected);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(statuses.size(), 1);
    EXPECT_EQ(qrSenders, (QList<QObject*>{engine.get(), engine.get()}));
}

TEST_F(EngineComponentTest, DisconnectedEndsOnlyAConnectedSession) {
    startSession();
    int disconnected = 0;
    int cleared = 0;
    engine->OnDisconnected = [&](QObject*) { ++disconnected; };
    engine->OnGetQrCode = [&](QObject*, const TResultQRCodeClass&) { ++cleared; };

    // Before the session is connected, Th_Disconnected only announces the current status again and
    // does not disconnect the console.
    console->notify(T::Th_Disconnected); // still connecting: only the status is announced
    EXPECT_EQ(disconnected, 0);
    EXPECT_FALSE(trace.contains(u"DisConnect"_qs));
    EXPECT_EQ(statuses, QList<S>{S::Server_Connecting});

    console->notify(T::Th_Connected);
    statuses.clear();
    console->notify(T::Th_Disconnected);
    EXPECT_EQ(engine->Status(), S::Server_Disconnected);
    EXPECT_EQ(disconnected, 1);
    EXPECT_TRUE(trace.contains(u"DisConnect"_qs));
    EXPECT_EQ(statuses, QList<S>{S::Server_Disconnected});
    // The three notices sent to the console in this test cleared the code three times in all.
    EXPECT_EQ(cleared, 3);
}

TEST_F(EngineComponentTest, InitialisingAsksForTheNumberAndEndsInitialised) {
    startSession();
    int initialised = 0;
    engine->OnAfterInitialize = [&](QObject*) { ++initialised; };
    console->notify(T::Th_Connected);
    statuses.clear();
    const qint64 before = clock.waited();

    // Th_Initializing asks the page for its number and then the contacts. Th_Initialized arrives
    // during the contacts request, so the status is reported twice, at least 40 ms is waited, and
    // exactly two scripts are sent.
    console->notify(T::Th_Initializing);
    EXPECT_EQ(engine->Status(), S::Inject_Initialized);
    EXPECT_TRUE(engine->Authenticated());
    EXPECT_TRUE(engine->Auth(true));
    EXPECT_EQ(initialised, 1);
    // Th_Initialized comes from inside the contacts request, before Th_Initializing's own notice.
    EXPECT_EQ(statuses, (QList<S>{S::Inject_Initialized, S::Inject_Initialized}));
    EXPECT_GE(clock.waited() - before, 40);
    ASSERT_EQ(console->host.scripts.size(), 2);
    EXPECT_TRUE(console->host.scripts[0].contains(u"getMyNumber"_qs, Qt::CaseInsensitive));
}

TEST_F(EngineComponentTest, ValuesAndTheirEvents) {
    int myNumber = 0, version = 0, status = 0;
    engine->OnGetMyNumber = [&](QObject*) { ++myNumber; };
    engine->OnGetWhatsappVersion = [&](QObject*) { ++version; };
    engine->OnGetStatusMessage = [&](QObject*) { ++status; };
    engine->Int_OnNotificationCenter(T::Th_GetMyNumber, u"5511987654321"_qs, nullptr);
    engine->Int_OnNotificationCenter(T::Th_getWhatsappVersion, u"2.3000.1"_qs, nullptr);
    engine->Int_OnNotificationCenter(T::Th_GetStatusMessage, u"Disponível"_qs, nullptr);
    // The stored number is the raw value passed through AjustNumber().FormatOut, not the raw value
    // itself.
    EXPECT_EQ(engine->MyNumber(), engine->AjustNumber().FormatOut(u"5511987654321"_qs));
    EXPECT_FALSE(engine->MyNumber().isEmpty());
    EXPECT_EQ(engine->whatsappVersion(), u"2.3000.1"_qs);
    EXPECT_EQ(engine->statusMessage(), u"Disponível"_qs);
    EXPECT_EQ(myNumber + version + status, 3);
}

TEST_F(EngineComponentTest, DeliveryReportIsTakenApart) {
    int reports = 0;
    engine->OnGetIsDelivered = [&](QObject*) { ++reports; };
    // The number is the part of contact between the first underscore and "@", here 5511987654321.
    // The numeric status becomes the text "3", and the escaped quotes in the body are undone.
    const QString report =
        u"{\"result\":{\"contact\":\"true_5511987654321@c.us_3EB0\",\"status\":3,\"body\":\"Olá \\\"você\\\"\"}}"_qs;
    engine->Int_OnNotificationCenter(T::Th_getIsDelivered, report, nullptr);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(engine->IsDelivered(), report);
    EXPECT_EQ(engine->IsDeliveredNumber(), u"5511987654321"_qs);
    EXPECT_EQ(engine->IsDeliveredStatus(), u"3"_qs);
    EXPECT_EQ(engine->IsDeliveredBody(), u"Olá \"você\""_qs);

    // No "@": the number is cut at a negative length, that is empty; a string status keeps quotes.
    engine->Int_OnNotificationCenter(
        T::Th_getIsDelivered, u"{\"result\":{\"contact\":\"abc\",\"status\":\"read\",\"body\":\"x\"}}"_qs,
        nullptr);
    EXPECT_EQ(engine->IsDeliveredNumber(), QString());
    EXPECT_EQ(engine->IsDeliveredStatus(), u"\"read\""_qs);

    // Unreadable: raises (the console swallows it) and no event follows.
    EXPECT_THROW(engine->Int_OnNotificationCenter(T::Th_getIsDelivered, u"not json"_qs, nullptr), UserError);
    EXPECT_EQ(reports, 2);
}

TEST_F(EngineComponentTest, BatteryRule) {
    struct Row {
        const char16_t* value;
        bool lowHandler;
        int level;
        int low;
        int normal;
    };
    // At or below LowBatteryIs (30), only OnLowBattery fires; above it, only OnGetBatteryLevel
    // fires. Without a low handler, a low level fires neither.
    const Row table[] = {
        {u"30", true, 30, 1, 0},  // exactly the limit is low
        {u"31", true, 31, 0, 1},  // above it
        {u"abc", true, -1, 1, 0}, // not a number: -1, which is low
        {u"5", false, 5, 0, 0},   // without OnLowBattery nothing is raised
    };
    for (const Row& row : table) {
        int low = 0, normal = 0;
        // Both handlers are set again on each row, so each row's counts start from zero.
        engine->setOnLowBattery(row.lowHandler ? std::function<void(QObject*)>([&](QObject*) { ++low; })
                                               : std::function<void(QObject*)>());
        engine->OnGetBatteryLevel = [&](QObject*) { ++normal; };
        engine->Int_OnNotificationCenter(T::Th_GetBatteryLevel, QString::fromUtf16(row.value), nullptr);
        EXPECT_EQ(engine->BatteryLevel(), row.level) << QString::fromUtf16(row.value).toStdString();
        EXPECT_EQ(low, row.low) << QString::fromUtf16(row.value).toStdString();
        EXPECT_EQ(normal, row.normal) << QString::fromUtf16(row.value).toStdString();
    }
}

TEST_F(EngineComponentTest, LowBatteryHandlerSwitchesTheConsolesMonitor) {
    startSession();
    // Setting or clearing the low-battery handler turns the console's own monitor on or off to
    // match.
    engine->setOnLowBattery([](QObject*) {});
    EXPECT_TRUE(console->monitorLowBattery);
    engine->setOnLowBattery({});
    EXPECT_FALSE(console->monitorLowBattery);
}

TEST_F(EngineComponentTest, RecordsReachTheirEvents) {
    startSession();
    QStringList seen;
    engine->OnGetCheckIsValidNumber = [&](QObject* sender, const QString& number, bool valid) {
        EXPECT_EQ(sender, engine.get());
        seen << u"valid %1 %2"_qs.arg(number).arg(valid);
    };
    engine->OnIsConnected = [&](QObject*, bool connected) { seen << u"connected %1"_qs.arg(connected); };
    engine->OnGetChatList = [&](const TChatList& chats) { seen << u"chats %1"_qs.arg(chats.FResult.size()); };
    engine->OnGetUnReadMessages = [&](const TChatList& chats) {
        seen << u"unread %1"_qs.arg(chats.FResult.size());
    };

    engine->OnGetAllContactList = [&](const TRetornoAllContacts& contacts) {
        seen << u"contacts %1"_qs.arg(contacts.FResult.size());
    };
    engine->OnGetInviteGroup = [&](const QString& invite) { seen << u"invite "_qs + invite; };

    TResponseCheckIsValidNumber valid;
    valid.fNumber = u"5511987654321@c.us"_qs;
    valid.FResult = true;
    // Records from the console reach their typed events directly, bypassing the notification
    // center, and give the engine as sender.
    console->records.validNumber(valid);
    TResponseCheckIsConnected connected;
    connected.FResult = true;
    console->records.connectedState(connected);
    TChatList chats;
    chats.FResult.resize(2);
    console->records.chatList(chats);
    console->records.unreadMessages(chats);
    TRetornoAllContacts contacts;
    contacts.FResult.resize(3);
    console->records.allContacts(contacts);
    console->records.inviteLink(u"https://chat/abc"_qs);
    EXPECT_EQ(seen, (QStringList{u"valid 5511987654321@c.us 1"_qs, u"connected 1"_qs, u"chats 2"_qs,
                                 u"unread 2"_qs, u"contacts 3"_qs, u"invite https://chat/abc"_qs}));

    // A chat kind through the center comes without its list: an internal fault, reported to the
    // console.
    const QString text =
        thrownText([&] { engine->Int_OnNotificationCenter(T::Th_GetAllChats, {}, nullptr); });
    EXPECT_EQ(text, u"Erro Desconhecido in Int_OnNotificationCenter"_qs);
}

TEST_F(EngineComponentTest, ZoomChangeReachesTheConsole) {
    startSession();
    // A zoom change in the configuration is passed straight to a running console.
    engine->Config().setZoom(-3);
    EXPECT_EQ(trace, QStringList{u"SetZoom -3"_qs});
}

TEST_F(EngineComponentTest, QrModeChangeBeforeAndAfterInitialisation) {
    startSession();
    int cleared = 0;
    engine->OnGetQrCode = [&](QObject*, const TResultQRCodeClass&) { ++cleared; };
    // Setting the type already in force does nothing.
    engine->setFormQrCodeType(TFormQrCodeType::Ft_Http); // unchanged: nothing
    EXPECT_EQ(cleared, 0);

    // A changed type clears the code once, stops the browser and leaves the status at
    // Server_Disconnected.
    engine->setFormQrCodeType(TFormQrCodeType::Ft_None);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(trace, QStringList{u"StopWebBrowser"_qs});
    EXPECT_EQ(engine->FormQrCodeType(), TFormQrCodeType::Ft_None);
    EXPECT_EQ(engine->Status(), S::Server_Disconnected);

    console->notify(T::Th_Initialized);
    // After Th_Initialized the type can no longer change, and the old type is kept.
    EXPECT_EQ(thrownText([&] { engine->setFormQrCodeType(TFormQrCodeType::Ft_Desktop); }),
              u"Não é possível realizar essa operação após a inicialização do componente"_qs);
    EXPECT_EQ(engine->FormQrCodeType(), TFormQrCodeType::Ft_None);
}

TEST_F(EngineComponentTest, ShowingTheCodeWindow) {
    // No console: nothing to show.
    EXPECT_EQ(thrownText([&] { engine->setFormQrCodeShowing(true); }), u"Erro Desconhecido"_qs);
    engine->setFormQrCodeType(TFormQrCodeType::Ft_None);
    EXPECT_NO_THROW(engine->setFormQrCodeShowing(true));
    engine->setFormQrCodeType(TFormQrCodeType::Ft_Desktop);

    startSession();
    EXPECT_FALSE(engine->FormQrCodeShowing());
    engine->setFormQrCodeShowing(true);
    EXPECT_TRUE(engine->FormQrCodeShowing());
    // Showing the window opens the console's QR window with argument 0 and turns FormQrCodeShowing
    // on.
    EXPECT_TRUE(trace.contains(u"showQrWindow 0"_qs));
}

TEST_F(EngineComponentTest, AuthRaisesOnlyWhenAsked) {
    // Auth(false) only answers false, while Auth(true) raises the current status text.
    EXPECT_FALSE(engine->Auth(false));
    EXPECT_EQ(thrownText([&] { engine->Auth(true); }),
              u"Não Conectado ao Servidor de serviço e WhatsEngine"_qs);
}

TEST_F(EngineComponentTest, OrderlyDisconnectWaitsForTheConsoleAndForgetsItLater) {
    startSession();
    console->notify(T::Th_Connected);
    statuses.clear();
    const QDateTime started = clock.now();

    // When the console ends on its own, the whole end takes under 1 s of clock time, no sentinel
    // is started, and the status passes through Disconnecting twice before the destroy steps.
    engine->Disconnect();
    EXPECT_EQ(engine->Status(), S::Inject_Destroy);
    EXPECT_EQ(statuses, (QList<S>{S::Server_Disconnecting, S::Server_Disconnecting, S::Inject_Destroying,
                                  S::Inject_Destroy}));
    EXPECT_LT(started.msecsTo(clock.now()), 1000);
    EXPECT_FALSE(trace.contains(u"startSentinel"_qs));
    // The ended console is kept until kForgetConsoleAfterMs has passed.
    EXPECT_NE(engine->FrmConsole(), nullptr);

    engine->Disconnect(); // already done for this console
    // A repeat Disconnect for the same console does not post a second finalize.
    EXPECT_EQ(trace.count(u"postFinalize"_qs), 1);

    clock.advance(TWhatsEngine::kForgetConsoleAfterMs);
    EXPECT_EQ(engine->FrmConsole(), nullptr);

    // A new session makes a new console.
    engine->FormQrCodeStart(false);
    EXPECT_EQ(consolesMade, 2);
}

TEST_F(EngineComponentTest, DisconnectForcesTheEndAfterSixSeconds) {
    // The fake console ends only when forced: after the finalize, a sentinel is started and a
    // destroy-parent is posted.
    nextShutdown = FakeShutdown::OnlyWhenForced;
    startSession();
    const TimeRuns running(clock);
    const QDateTime started = clock.now();
    QDateTime sentinelAt;
    engine->Disconnect();
    EXPECT_EQ(engine->Status(), S::Inject_Destroy);
    const QStringList expected{u"postFinalize"_qs, u"startSentinel"_qs, u"postDestroyParent"_qs};
    EXPECT_EQ(trace.filter(QRegularExpression(u"post|Sentinel"_qs)), expected);
    const qint64 elapsed = started.msecsTo(clock.now());
    // The elapsed time is read from the manual clock and must fall within 100 ms after
    // kForceCloseAfterMs plus 1000 ms.
    EXPECT_GE(elapsed, TWhatsEngine::kForceCloseAfterMs + 1000);
    EXPECT_LT(elapsed, TWhatsEngine::kForceCloseAfterMs + 1100);
}

TEST_F(EngineComponentTest, DisconnectGivesUpOnAConsoleThatNeverEnds) {
    // A console that never ends is given up on after kForceCloseAfterMs plus kGiveUpAfterForceMs.
    // The status still reaches Inject_Destroy, and the console is forgotten later as usual.
    nextShutdown = FakeShutdown::Never;
    startSession();
    const QDateTime started = clock.now();
    {
        const TimeRuns running(clock);
        engine->Disconnect();
    }
    EXPECT_EQ(engine->Status(), S::Inject_Destroy);
    EXPECT_GE(started.msecsTo(clock.now()),
              TWhatsEngine::kForceCloseAfterMs + TWhatsEngine::kGiveUpAfterForceMs);
    EXPECT_LT(started.msecsTo(clock.now()),
              TWhatsEngine::kForceCloseAfterMs + TWhatsEngine::kGiveUpAfterForceMs + 100);
    clock.advance(TWhatsEngine::kForgetConsoleAfterMs);
    EXPECT_EQ(engine->FrmConsole(), nullptr);
}

TEST_F(EngineComponentTest, DisconnectWhileOneIsEndingIsRefused) {
    nextShutdown = FakeShutdown::Never;
    startSession();
    // While a destroy is under way, a new Disconnect raises instead of starting another end.
    console->notify(T::Th_Destroying);
    EXPECT_EQ(thrownText([&] { engine->Disconnect(); }), u"Aguarde... Finalizando aplicação"_qs);
}

TEST_F(EngineComponentTest, SessionLossDisconnects) {
    startSession();
    int brute = 0;
    engine->OnDisconnectedBrute = [&](QObject*) { ++brute; };
    // OnDisconnectedBrute fires at once, but the finalize waits for the next turn of the event
    // loop, after the console's callback has returned.
    console->notify(T::Th_ForceDisconnect);
    EXPECT_EQ(brute, 1);
    // The page's console callback is still running: the console is freed on the next turn only.
    EXPECT_FALSE(trace.contains(u"postFinalize"_qs));
    QCoreApplication::processEvents();
    EXPECT_EQ(engine->Status(), S::Inject_Destroy);
    EXPECT_TRUE(trace.contains(u"postFinalize"_qs));
}

TEST_F(EngineComponentTest, LogoutOnThePhoneDisconnects) {
    startSession();
    // A logout on the phone first reports Server_ConnectedDown, then ends the session on the next
    // event turn, like a lost session.
    console->notify(T::Th_ConnectedDown);
    EXPECT_EQ(statuses.first(), S::Server_ConnectedDown);
    QCoreApplication::processEvents();
    EXPECT_EQ(engine->Status(), S::Inject_Destroy);
}

TEST_F(EngineComponentTest, ShutDownAskedAndDeclinedDoesNothing) {
    startSession();
    // Declining the question returns false and leaves both the application and the console
    // untouched.
    prompt.answers = {false};
    EXPECT_FALSE(engine->ShutDown(true));
    EXPECT_EQ(prompt.shown.last().text, u"Deseja Finalizar a aplicação?"_qs);
    EXPECT_TRUE(application.trace.isEmpty());
    EXPECT_FALSE(trace.contains(u"postFinalize"_qs));
}

TEST_F(EngineComponentTest, ShutDownEndsTheSessionThenTheApplication) {
    startSession();
    // Record the steps of both sides in one list.
    engine->OnGetStatus = [&](QObject*) {
        if (engine->Status() == S::Inject_Destroy)
            application.trace << u"destroyed"_qs;
    };
    const qint64 waitedBefore = clock.waited();
    // Without asking, the main form is hidden, then the session is destroyed, the runtime released
    // and the application terminated. At least 10 s pass on the clock.
    EXPECT_TRUE(engine->ShutDown(false));
    EXPECT_EQ(application.trace,
              (QStringList{u"hideMainForm"_qs, u"destroyed"_qs, u"releaseRuntime"_qs, u"terminate"_qs}));
    EXPECT_GE(clock.waited() - waitedBefore, 10000);
}

TEST_F(EngineComponentTest, FailedShutDownStillEndsTheApplication) {
    nextShutdown = FakeShutdown::Never;
    startSession();
    // Disconnect raises here, so ShutDown takes the path that requests termination instead of
    // waiting for destroyed. It still releases the runtime, terminates and returns true.
    console->notify(T::Th_Disconnecting); // a disconnect already running makes Disconnect raise
    EXPECT_TRUE(engine->ShutDown(false));
    EXPECT_EQ(application.trace, (QStringList{u"hideMainForm"_qs, u"requestTerminate"_qs,
                                              u"releaseRuntime"_qs, u"terminate"_qs}));
}
