/*
 * Drives one messaging session through a console object made by the given factory. The constructor
 * refuses a runtime that has not started, loads the injected script and sends configuration and
 * script events back into the engine. CreateConsole builds the console and subscribes it to the
 * notification center and the record callbacks. Console reports come in through
 * Int_OnNotificationCenter, which moves the session phase, updates Fstatus and raises the user's
 * events. Disconnect asks the console to finish and waits on waits that every status change and
 * forgetConsole wake. It then forces the close, gives up if needed, and starts a timer that
 * forgets the console.
 */
#include "relay/engine/TWhatsEngine.h"

#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/EngineApplication.h"
#include "relay/engine/EngineLog.h"
#include "relay/engine/ResponseRecords.h"
#include "relay/engine/TCEFConfig.h"

#include "common/platform/Clock.h"
#include "common/platform/Prompt.h"
#include "common/platform/Timer.h"
#include "common/platform/UserError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>

// The script holder reads its freshness stamp and the engine-wide error flag from the runtime.
class TWhatsEngine::ScriptRuntime final : public TWhatsEngineJSRuntime {
public:
    explicit ScriptRuntime(TCEFConfig& runtime)
        : m_runtime(runtime) {}
    QString PathJs() const override { return m_runtime.PathJs(); }
    bool PathJsOverdue() const override { return m_runtime.PathJsOverdue(); }
    void UpdateDateIniFile() override { m_runtime.UpdateDateIniFile(); }
    void SetError() override { m_runtime.SetError(); }
    bool ErrorInt() const override { return m_runtime.ErrorInt(); }

private:
    // Held by reference: the TCEFConfig must outlive this holder, which the engine owns through
    // m_scriptRuntime.
    TCEFConfig& m_runtime;
};

// Messages start in Brazilian Portuguese until setLanguageInject replaces them. m_random draws
// from Qt's global generator in the range [0, bound).
TWhatsEngine::TWhatsEngine(TCEFConfig& runtime, Clock& clock, Prompt& prompt, EngineApplication& application,
                           ConsoleFactory consoleFactory, QObject* parent)
    : QObject(parent)
    , m_runtime(runtime)
    , m_clock(clock)
    , m_prompt(prompt)
    , m_application(application)
    , m_consoleFactory(std::move(consoleFactory))
    , m_random([](int bound) { return int(QRandomGenerator::global()->bounded(bound)); })
    , m_messages(EngineMessages::forLanguage(TLanguageInject::TL_Portugues_BR)) {
    // The settings file name stays empty until StartMainProcess() has run, so no engine can be
    // made over a runtime that was never started.
    if (runtime.IniFIle().isEmpty())
        throw UserError(m_messages.GlobalCefIndefinido);

    m_scriptRuntime = std::make_unique<ScriptRuntime>(runtime);
    // Notifications from the configuration enter the same center as the console's, only without a
    // record.
    FInjectConfig =
        std::make_unique<TWhatsEngineConfig>(runtime, [this](TTypeHeader kind, const QString& value) {
            Int_OnNotificationCenter(kind, value, nullptr);
        });
    // The script holder is given *m_scriptRuntime, so the holder must be created on the line above
    // first.
    FInjectJS = std::make_unique<TWhatsEngineJS>(*m_scriptRuntime, prompt, runtime.programFolder());
    FAdjustNumber = std::make_unique<TWhatsEngineAdjusteNumber>(clock);

    // The first load raises no event: the handlers are set afterwards.
    FInjectJS->UpdateNow();
    // Forwards with the engine as the sender. OnUpdateJS is tested at each call, so a handler
    // assigned later still receives the event.
    FInjectJS->OnUpdateJS = [this] {
        if (OnUpdateJS)
            OnUpdateJS(this);
    };
    FInjectJS->OnErrorInternal = [this](const QString& error, const QString& info) {
        ErrorInternal(error, info);
    };

    // Disconnect starts this timer. On its first timeout it stops itself and forgets the console.
    // Its parent is the engine, so it is destroyed with it.
    FDestroyTmr = new Timer(clock, kForgetConsoleAfterMs, this);
    connect(FDestroyTmr, &Timer::timeout, this, [this] {
        FDestroyTmr->stop();
        forgetConsole();
    });
}

TWhatsEngine::~TWhatsEngine() {
    // A failure while stopping the QR code is logged, not passed on, so that no exception leaves
    // the destructor.
    try {
        FormQrCodeStop();
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "stopping the QR code at the end:" << e.what();
    }
    // Commands still waiting go with their timers (children of this); the console goes first so
    // that nothing it reports reaches a half-destroyed engine.
    forgetConsole();
}

void TWhatsEngine::setLanguageInject(TLanguageInject language) {
    FLanguageInject = language;
    // Only later texts follow the new language. The instance StatusToStr() reads m_messages, while
    // the static one below always uses the Portuguese table.
    m_messages = EngineMessages::forLanguage(language);
}

QString TWhatsEngine::StatusToStr(TStatusType status) {
    const int index = int(status);
    // A status outside the table, for example a cast integer equal to kStatusCount, gives an empty
    // text instead of reading past the end.
    if (index < 0 || index >= kStatusCount)
        return {};
    return EngineMessages::portugues().StatusTexts[index];
}

QString TWhatsEngine::StatusToStr() const {
    const int index = int(Fstatus);
    if (index < 0 || index >= kStatusCount)
        return {};
    return m_messages.StatusTexts[index];
}

void TWhatsEngine::setStatus(TStatusType status, bool announce) {
    Fstatus = status;
    // Every change of status wakes the pending waits, even when it is not announced, so that
    // waitForConsoleEnd checks its condition again at once.
    nudgeWaits();
    if (announce)
        raiseStatus();
}

void TWhatsEngine::raiseStatus() {
    if (OnGetStatus)
        OnGetStatus(this);
}

void TWhatsEngine::ErrorInternal(const QString& PError, const QString& PInfoAdc) {
    if (OnErroAndWarning)
        OnErroAndWarning(this, PError, PInfoAdc);
}

void TWhatsEngine::raiseAfterInjectJS() {
    if (OnAfterInjectJS)
        OnAfterInjectJS(this);
}

void TWhatsEngine::setOnLowBattery(std::function<void(QObject* sender)> handler) {
    m_onLowBattery = std::move(handler);
    // Whether a handler is present tells the console to watch the battery. A live console is
    // updated here, and CreateConsole passes the same flag to each new console.
    if (m_console)
        m_console->setMonitorLowBattry(bool(m_onLowBattery));
}

bool TWhatsEngine::Auth(bool PRaise) {
    const bool ok = TestConnect();
    // Without PRaise a missing connection only gives false. With it, the caller gets NaoConectado
    // as a UserError.
    if (!ok && PRaise)
        throw UserError(m_messages.NaoConectado);
    return ok;
}

void TWhatsEngine::Loaded() {
    // Auto-start opens the session without showing the form (PViewForm false), but only when the
    // status is Inject_Destroy or Server_Disconnected. Otherwise FormQrCodeStart uses true.
    if (FInjectConfig->AutoStart())
        FormQrCodeStart(false);
}

// ---- Console creation and the login session

bool TWhatsEngine::CreateConsole() {
    // After an engine-wide error no new console is made; the answer only tells whether one already
    // exists.
    if (m_runtime.ErrorInt())
        return m_console != nullptr;
    if (m_console)
        return true;
    try {
        // The script is refreshed before every attempt. While it is not Ready no console is made,
        // and the function returns false.
        FInjectJS->UpdateNow();
        if (FInjectJS->Ready()) {
            // Cleared so that the Disconnect of this new session runs instead of returning at
            // once.
            FDestruido = false;
            m_console = m_consoleFactory(*this);
            if (!m_console)
                return false;
            // These subscriptions hold the engine's this pointer. forgetConsole removes them
            // before the console is released.
            m_console->setNotificationCenter(
                [this](TTypeHeader kind, const QString& value, const TResponseRecord* record) {
                    Int_OnNotificationCenter(kind, value, record);
                });
            m_console->subscribeRecords(records());
            m_console->setMonitorLowBattry(bool(m_onLowBattery));
            m_console->setErrorInternal(
                [this](const QString& error, const QString& info) { ErrorInternal(error, info); });
            m_console->Connect();
        }
    } catch (const UserError& e) {
        // UserError is caught on its own and logged through text(). Any other std::exception is
        // logged through what(). Both make creation fail without raising.
        qCWarning(lcEngine) << "console not created:" << e.text();
        return false;
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "console not created:" << e.what();
        return false;
    }
    return m_console != nullptr;
}

void TWhatsEngine::FormQrCodeStart(bool PViewForm) {
    if (m_application.isTerminating())
        return;
    // Taken before CreateConsole, so that only a console that already existed is reloaded; a new
    // one starts without reloading.
    const bool hadConsole = m_console != nullptr;
    // While a previous session is still ending, the user is told so and nothing starts.
    if (Fstatus == TStatusType::Inject_Destroying || Fstatus == TStatusType::Server_Disconnecting) {
        m_prompt.message(Prompt::Icon::Error, m_application.title(), m_messages.SessaoAnteriorFinalizando);
        return;
    }
    // PViewForm is used only when a new session opens from Inject_Destroy or Server_Disconnected.
    // For example, with Server_Disconnected and PViewForm false the form stays hidden. In any
    // other status the form is shown.
    bool viewForm = true;
    if (Fstatus == TStatusType::Inject_Destroy || Fstatus == TStatusType::Server_Disconnected) {
        if (!CreateConsole()) {
            m_prompt.message(Prompt::Icon::Error, m_application.title(), m_messages.ConsoleSemInject);
            return;
        }
        viewForm = PViewForm;
        if (hadConsole)
            FormQrCodeReloader();
    }
    m_clock.wait(30);
    // m_console is tested again after the pause instead of relying on the earlier result.
    if (m_console)
        m_console->StartQrCode(FFormQrCodeType, viewForm);
}

void TWhatsEngine::FormQrCodeStop() {
    if (m_console)
        m_console->StopQrCode(FFormQrCodeType);
}

void TWhatsEngine::FormQrCodeReloader() {
    if (m_console)
        m_console->ReloaderWeb();
}

bool TWhatsEngine::FormQrCodeShowing() const {
    if (!m_console)
        return false;
    // Desktop counts as showing only when the window exists and is visible. Http counts when the
    // console is showing. Ft_None never counts.
    switch (FFormQrCodeType) {
    case TFormQrCodeType::Ft_Desktop:
        return m_console->qrWindowExists() && m_console->qrWindowShowing();
    case TFormQrCodeType::Ft_Http:
        return m_console->isShowing();
    case TFormQrCodeType::Ft_None:
        break;
    }
    return false;
}

// The argument is ignored; any call asks to show. Ft_Desktop with no window yet, or Ft_Http
// without a console, throws ErroDesconhecido. Ft_None while the session is not initialized does
// nothing.
void TWhatsEngine::setFormQrCodeShowing(bool) {
    if (m_console) {
        if (FFormQrCodeType == TFormQrCodeType::Ft_Desktop && m_console->qrWindowExists()) {
            m_console->showQrWindow(FFormQrCodeType);
            return;
        }
        if (FFormQrCodeType == TFormQrCodeType::Ft_Http ||
            (FFormQrCodeType == TFormQrCodeType::Ft_None && Fstatus == TStatusType::Inject_Initialized)) {
            m_console->show();
            return;
        }
    }
    if (FFormQrCodeType != TFormQrCodeType::Ft_None)
        throw UserError(m_messages.ErroDesconhecido);
}

void TWhatsEngine::setFormQrCodeType(TFormQrCodeType value) {
    if (value == FFormQrCodeType)
        return;
    // A new value is refused once the session is initialized. Otherwise the QR code is cleared,
    // the browser stopped, and the status set back to Server_Disconnected without announcing it.
    if (Fstatus == TStatusType::Inject_Initialized)
        throw UserError(m_messages.OperacaoAposInicializacao);
    ClearQrCode();
    if (m_console)
        m_console->StopWebBrowser();
    FFormQrCodeType = value;
    setStatus(TStatusType::Server_Disconnected, false);
}

void TWhatsEngine::ClearQrCode() {
    if (!OnGetQrCode)
        return;
    // An empty "result" list tells the user's handler to clear any QR code it is showing.
    const auto empty = TClassPadrao::Create<TResultQRCodeClass>(u"{\"result\":[]}"_qs);
    OnGetQrCode(this, *empty);
}

// ---- What the console reports

void TWhatsEngine::Int_OnNotificationCenter(TTypeHeader PTypeHeader, const QString& PValue,
                                            const TResponseRecord* PReturnClass) {
    // The kinds that come with a record the engine reads have callbacks of their own (records()).
    Q_UNUSED(PReturnClass)
    followPhase(PTypeHeader);
    using T = TTypeHeader;
    // followPhase has already moved the session phase, even for the kinds below that throw.
    switch (PTypeHeader) {
    case T::Th_AlterConfig:
        if (m_console)
            m_console->SetZoom(FInjectConfig->Zoom());
        break;
    case T::Th_GetAllChats:
    case T::Th_GetUnreadMessages:
        // The lists reach the engine with their records through its own callbacks (records()):
        // through the center they come without one.
        throw UserError(m_messages.ErroDesconhecido + u" in Int_OnNotificationCenter"_qs);
    // These arrive from inside the page's console callback: disconnecting there would free the
    // page while the browser still runs code of it, so the disconnection waits for the next turn.
    case T::Th_ConnectedDown:
        // The status is announced now; Disconnect runs later from the event loop, after the page's
        // callback has returned.
        setStatus(TStatusType::Server_ConnectedDown);
        QMetaObject::invokeMethod(this, &TWhatsEngine::Disconnect, Qt::QueuedConnection);
        break;
    case T::Th_ForceDisconnect:
        if (OnDisconnectedBrute)
            OnDisconnectedBrute(this);
        QMetaObject::invokeMethod(this, &TWhatsEngine::Disconnect, Qt::QueuedConnection);
        break;
    case T::Th_Initialized:
        // Set directly, not through setStatus, so pending waits are not woken here.
        // OnAfterInitialize runs before the status event is raised.
        Fstatus = TStatusType::Inject_Initialized;
        if (OnAfterInitialize)
            OnAfterInitialize(this);
        raiseStatus();
        break;
    case T::Th_Initializing:
        if (m_console) {
            // Asks for the user's number and the version check first. After a 40 ms pause it asks
            // for all contacts, if the console still exists after the pause.
            m_console->catalogue().GetMyNumber();
            m_console->catalogue().checkUpdateVersion();
            m_clock.wait(40);
            if (m_console)
                m_console->catalogue().GetAllContacts(true);
        }
        raiseStatus();
        break;
    case T::Th_GetMyNumber:
        // The number is stored as FAdjustNumber formats it, not as the page sent it.
        FMyNumber = FAdjustNumber->FormatOut(PValue);
        if (OnGetMyNumber)
            OnGetMyNumber(this);
        break;
    case T::Th_getWhatsappVersion:
        FWhatsappWeb = PValue;
        if (OnGetWhatsappVersion)
            OnGetWhatsappVersion(this);
        break;
    case T::Th_getIsDelivered:
        deliveryReport(PValue);
        break;
    case T::Th_GetStatusMessage:
        FStatusMessage = PValue;
        if (OnGetStatusMessage)
            OnGetStatusMessage(this);
        break;
    case T::Th_GetBatteryLevel:
        batteryRule(PValue);
        break;
    case T::Th_Connected:
        // Both directions also clear the QR code, so no stale code stays on display once the login
        // state is known.
        SetConnectedState(true);
        ClearQrCode();
        break;
    case T::Th_Disconnected:
        SetConnectedState(false);
        ClearQrCode();
        break;
    case T::Th_Abort:
        setStatus(TStatusType::Server_Disconnected);
        break;
    case T::Th_GetQrCodeForm:
        setStatus(TStatusType::Server_ConnectingReaderCode);
        break;
    case T::Th_Disconnecting:
        setStatus(TStatusType::Server_Disconnecting);
        break;
    case T::Th_Connecting:
        setStatus(TStatusType::Server_Connecting);
        break;
    case T::Th_ConnectingNoPhone:
        setStatus(TStatusType::Server_ConnectingNoPhone);
        break;
    case T::Th_Destroying:
        setStatus(TStatusType::Inject_Destroying);
        break;
    case T::Th_Destroy:
        setStatus(TStatusType::Inject_Destroy);
        break;
    // Kinds with no case here change neither the status nor the events; only followPhase may have
    // used them.
    default:
        break;
    }
}

void TWhatsEngine::followPhase(TTypeHeader kind) {
    using T = TTypeHeader;
    using Phase = SessionState::Phase;
    // Connecting, Initialized and the session-ending kinds move the phase. Every other kind leaves
    // it as it is.
    switch (kind) {
    case T::Th_Connecting:
        // A browser brought back after a crash connects again; the session recovers until it is up.
        if (!m_session.isRecovering())
            m_session.set(Phase::Connecting);
        break;
    case T::Th_Initialized:
        m_session.set(Phase::Up);
        break;
    case T::Th_Abort:
    case T::Th_ConnectedDown:
    case T::Th_ForceDisconnect:
    case T::Th_Disconnecting:
    case T::Th_Disconnected:
    case T::Th_Destroying:
    case T::Th_Destroy:
        // Every kind that ends or abandons the session marks it Gone, whichever way it ended.
        m_session.set(Phase::Gone);
        break;
    default:
        break;
    }
}

namespace {

// A record callback that raises `event` when it is assigned at the time.
template <class Record>
std::function<void(const Record&)> raising(const std::function<void(const Record&)>& event) {
    // The event is captured by reference, so the handler assigned when a record arrives is the one
    // called, not the one assigned at subscription. The engine's members must therefore outlive
    // the subscription, which forgetConsole clears.
    return [&event](const Record& record) {
        if (event)
            event(record);
    };
}

} // namespace

// The ten plain events are raised with the record alone. The three below are mapped to events that
// take the engine as the sender.
ConsoleRecordHandlers TWhatsEngine::records() {
    ConsoleRecordHandlers records;
    records.chatList = raising(OnGetChatList);
    records.unreadMessages = raising(OnGetUnReadMessages);
    records.groupContacts = raising(OnGetAllGroupContacts);
    records.allGroups = raising(OnGetAllGroupList);
    records.groupAdmins = raising(OnGetAllGroupAdmins);
    records.me = raising(OnGetMe);
    records.checkedNumber = raising(OnNewGetNumber);
    records.incomingCall = raising(OnGetIncomingCall);
    records.allContacts = raising(OnGetAllContactList);
    records.inviteLink = raising(OnGetInviteGroup);
    // These three raise with the engine as the sender, and only while it has its console.
    records.validNumber = [this](const TResponseCheckIsValidNumber& answer) {
        if (m_console && OnGetCheckIsValidNumber)
            OnGetCheckIsValidNumber(this, answer.fNumber, answer.FResult);
    };
    records.connectedState = [this](const TResponseCheckIsConnected& answer) {
        if (m_console && OnIsConnected)
            OnIsConnected(this, answer.FResult);
    };
    records.profilePicThumb = [this](const TResponseGetProfilePicThumb& answer) {
        if (m_console && OnGetProfilePicThumb)
            OnGetProfilePicThumb(this, answer.fBase64);
    };
    return records;
}

void TWhatsEngine::SetConnectedState(bool Connected) {
    if (Connected) {
        // A repeated Connected report changes nothing and raises no status event.
        if (Fstatus == TStatusType::Server_Connected)
            return;
        Fstatus = TStatusType::Server_Connected;
        if (m_console)
            m_console->stopQrCapture();
        if (OnConnected)
            OnConnected(this);
    } else if (Fstatus == TStatusType::Server_Connected) {
        Fstatus = TStatusType::Server_Disconnected;
        if (m_console)
            m_console->DisConnect();
        if (OnDisconnected)
            OnDisconnected(this);
    }
    raiseStatus();
}

namespace {

// A value as JSON text: strings keep their quotes.
QString jsonText(const QJsonValue& value) {
    // Wraps the value in a one-element array and strips the brackets: the string abc becomes "abc"
    // with its quotes, and the number 3 becomes 3.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

void TWhatsEngine::deliveryReport(const QString& PValue) {
    // The raw text is kept even when it fails to parse below and UserError is thrown.
    FIsDelivered = PValue;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(PValue.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw UserError(m_messages.ErroDesconhecido);
    const QJsonValue result = document.object().value(u"result"_qs);
    if (!result.isObject())
        throw UserError(m_messages.ErroDesconhecido);
    const QJsonObject report = result.toObject();
    // The contact comes as "true_<number>@c.us...": six characters of prefix (quote included).
    const QString contact = jsonText(report.value(u"contact"_qs));
    const qsizetype at = contact.indexOf(u'@');
    FIsDeliveredNumber = at > 6 ? contact.mid(6, at - 6) : QString();
    // The status keeps its JSON form, so a string status arrives with its quotes. The body is
    // empty when it is not a string.
    FIsDeliveredStatus = jsonText(report.value(u"status"_qs));
    FIsDeliveredBody = report.value(u"body"_qs).toString();
    if (OnGetIsDelivered)
        OnGetIsDelivered(this);
}

void TWhatsEngine::batteryRule(const QString& PValue) {
    bool ok = false;
    const int level = PValue.trimmed().toInt(&ok);
    // Text that is not a number is stored as -1. That counts as low whenever LowBatteryIs() is -1
    // or more.
    FGetBatteryLevel = ok ? level : -1;
    // Without a low-battery handler neither event is raised, not even OnGetBatteryLevel, although
    // the level is still stored.
    if (!m_onLowBattery)
        return;
    // With LowBatteryIs() at 20, "15" raises the low-battery handler and "80" raises
    // OnGetBatteryLevel.
    if (FGetBatteryLevel <= FInjectConfig->LowBatteryIs())
        m_onLowBattery(this);
    else if (OnGetBatteryLevel)
        OnGetBatteryLevel(this);
}

// ---- Ending a session

void TWhatsEngine::Disconnect() {
    // A session already ending is refused with a UserError. A second call after this one returns
    // at once until CreateConsole clears FDestruido.
    if (Fstatus == TStatusType::Inject_Destroying || Fstatus == TStatusType::Server_Disconnecting)
        throw UserError(m_messages.AguardeFinalizando);
    if (FDestruido)
        return;
    FDestruido = true;
    // Both deadlines count from this moment, so the whole wait lasts at most kForceCloseAfterMs
    // plus kGiveUpAfterForceMs.
    const QDateTime started = m_clock.now();

    if (m_console) {
        // The waits below can let the engine be destroyed. After such a wait, self is checked
        // before any member is touched again.
        const QPointer<TWhatsEngine> self(this);
        // A wait ends when the status is Inject_Destroy or the console is gone.
        m_console->postFinalize();
        if (!waitForConsoleEnd(started.addMSecs(kForceCloseAfterMs))) {
            qCWarning(lcEngine) << "console did not close in time; forcing it";
            m_console->startSentinel();
            m_clock.wait(1000);
            if (!self)
                return;
            // The parent is asked to go only if the console is still there and has not already
            // reported its destruction.
            if (m_console && Fstatus != TStatusType::Inject_Destroy)
                m_console->postDestroyParent();
            if (!waitForConsoleEnd(started.addMSecs(kForceCloseAfterMs + kGiveUpAfterForceMs))) {
                // A console that ignores even the forced close is given up, so that a new session
                // can start once it is forgotten.
                qCWarning(lcEngine) << "console did not end after the forced close; giving up on it";
                // Through setStatus, which wakes the waits and announces Inject_Destroy.
                // FormQrCodeStart accepts that status for a new session.
                setStatus(TStatusType::Inject_Destroy);
            }
        }
        if (!self)
            return;
    }
    // Started also when there was no console. After kForgetConsoleAfterMs the console is forgotten
    // by the timer set up in the constructor.
    FDestroyTmr->start();
}

bool TWhatsEngine::waitForConsoleEnd(const QDateTime& until) {
    // A wait ended by the program's end, or by this engine's, is not waiting any more either.
    return m_waits.waitFor(
               m_clock, this, [this] { return Fstatus == TStatusType::Inject_Destroy || !m_console; },
               int(std::max<qint64>(0, m_clock.now().msecsTo(until)))) != NudgedWaits::End::TimedOut;
}

void TWhatsEngine::nudgeWaits() {
    m_waits.nudge();
}

void TWhatsEngine::forgetConsole() {
    // The waits are woken first, even when there is no console to forget.
    nudgeWaits();
    if (!m_console)
        return;
    // A console being destroyed may still announce its end; nobody is listening any more.
    m_console->setNotificationCenter({});
    m_console->subscribeRecords({});
    m_console->setErrorInternal({});
    m_console.reset();
}

void TWhatsEngine::showWaitWindowAndDisconnect() {
    // The wait window closes itself on Inject_Destroy. The main form is hidden before the
    // disconnection starts, and the window is released once Disconnect returns.
    auto window =
        m_application.showShutdownWait(m_messages, [this] { return Fstatus == TStatusType::Inject_Destroy; });
    m_application.hideMainForm();
    Disconnect();
    window.reset();
}

bool TWhatsEngine::ShutDown(bool PWarning) {
    // A declined warning returns false and leaves everything running.
    if (PWarning && !m_prompt.ask(m_application.title(), m_messages.DesejaFinalizar))
        return false;
    try {
        showWaitWindowAndDisconnect();
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "shutdown failed:" << e.what();
        // A failed disconnection asks the application to terminate, but the steps below still run.
        m_application.requestTerminate();
    }
    // The runtime is released between two 5-second pauses. Termination errors are only logged, so
    // every shutdown that passes the prompt returns true.
    m_clock.wait(5000);
    m_application.releaseRuntime();
    m_clock.wait(5000);
    try {
        m_application.terminate();
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "termination:" << e.what();
    }
    return true;
}

void TWhatsEngine::Logtout() {
    // When commandAllowed() refuses, the logout is dropped without a message. Otherwise it runs
    // later through the console's catalogue.
    if (!commandAllowed())
        return;
    runLater(false, [](EngineConsole&, CommandCatalogue& catalogue) { catalogue.Logout(); });
}
