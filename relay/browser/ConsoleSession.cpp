#include "relay/browser/ConsoleSession.h"

#include "common/platform/Addresses.h"
#include "common/platform/Clock.h"
#include "common/platform/Timer.h"
#include "relay/browser/BrowserRuntime.h"
#include "relay/browser/ConsolePage.h"
#include "relay/browser/ConsoleSurface.h"
#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/ConsoleProtocol.h"
#include "relay/engine/EngineLog.h"
#include "relay/engine/ResponseRecords.h"
#include "relay/engine/TCEFConfig.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

#include <array>

const QEvent::Type ConsoleSession::CONSOLE_FINALIZE = QEvent::Type(QEvent::User + 0x101);
const QEvent::Type ConsoleSession::CONSOLE_DESTROY_PARENT = QEvent::Type(QEvent::User + 0xA06);

namespace {
constexpr int kMonitorIntervalMs = 10000;
constexpr int kConnectIntervalMs = 1000;
// How long the shutdown waits for the browser's close chain before it closes anyway.
constexpr int kShutdownWaitLimitMs = 10000;

// The browser's zoom steps below 100 %, one step down at a time.
constexpr std::array<double, 7> kZoomOutSteps{0.9, 0.8, 0.75, 0.67, 0.5, 0.33, 0.25};

QString captureScript(const char* name) {
    return QStringLiteral(
               "var AQrCode = document.getElementsByTagName(\"canvas\")[0].toDataURL(\"image/png\");"
               "console.log(JSON.stringify({\"name\":\"%1\",\"result\":{AQrCode}}));")
        .arg(QString::fromLatin1(name));
}

class ConsoleEvent : public QEvent {
public:
    using QEvent::QEvent;
};
} // namespace

void SleepProcessing(Clock& clock, int ms) {
    clock.wait(ms);
}

ConsoleSession::ConsoleSession(Clock& clock, TCEFConfig& runtime, ConsoleSurface& surface)
    : m_clock(clock)
    , m_runtime(runtime)
    , m_surface(surface)
    , m_defaultUrl(Addresses(runtime.programFolder()).whatsAppWeb()) {
    FTimerMonitoring = std::make_unique<Timer>(clock, kMonitorIntervalMs);
    FTimerConnect = std::make_unique<Timer>(clock, kConnectIntervalMs);
    connect(FTimerMonitoring.get(), &Timer::timeout, this, [this] { monitorTick(); });
    connect(FTimerConnect.get(), &Timer::timeout, this, [this] { injectionTick(); });
    FCountBatteryMax = 60 / (kMonitorIntervalMs / 1000) * 3;

    m_catalogue = std::make_unique<CommandCatalogue>(*this);
    m_protocol = std::make_unique<ConsoleProtocol>(*this, *m_catalogue);
}

ConsoleSession::~ConsoleSession() {
    announceDestroy();
    // The page must go before its profile, which is what writes the login to disk.
    destroyBrowser();
    m_profile.reset();
}

// ---------------------------------------------------------------- properties

void ConsoleSession::SetOwnerForm(ConsoleOwner* value) {
    if (value == FOwner)
        return;
    FOwner = value;
    if (FOwner != nullptr && (!m_runtime.Initialized() || !FOwner->scriptReady()))
        throw ConsoleError(QStringLiteral("A classe GLOBALCEF não foi definida no arquivo de inicialização "
                                          "do programa"));
}

void ConsoleSession::adoptOwner(std::unique_ptr<ConsoleOwner> owner) {
    m_adoptedOwner = std::move(owner);
    SetOwnerForm(m_adoptedOwner.get());
}

std::shared_ptr<const TChatList> ConsoleSession::ChatList() const {
    return m_protocol->ChatList();
}

void ConsoleSession::setOpenExternally(std::function<void(const QUrl&)> open) {
    m_openExternally = std::move(open);
    if (m_page && m_openExternally)
        m_page->setOpenExternally(m_openExternally);
}

// ---------------------------------------------------------------- the browser

void ConsoleSession::createBrowser() {
    if (m_view)
        return;
    if (!m_profile) {
        m_profile = createBrowserProfile(m_runtime);
        if (!m_profile)
            return;
        connect(m_profile.get(), &QWebEngineProfile::downloadRequested, this, &ConsolePage::refuseDownload);
    }
    m_browserInitialised = false;
    m_parentDestroyed = false;
    m_page = new ConsolePage(m_profile.get(), this);
    if (m_openExternally)
        m_page->setOpenExternally(m_openExternally);
    m_view = m_surface.showPage(*m_page);
    m_runtime.setChromium(m_view);
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        if (!m_browserInitialised) {
            m_browserInitialised = true;
            Chromium1AfterCreated();
        }
    });
    attachBrowserEvents();
    m_page->setUrl(QUrl(m_defaultUrl));
}

void ConsoleSession::destroyBrowser() {
    ClearBrowserEvents();
    if (m_runtime.Chromium() == m_view.data())
        m_runtime.setChromium(nullptr);
    // The view goes first, then its page.
    m_surface.dropPage();
    delete m_page.data();
    m_browserInitialised = false;
}

void ConsoleSession::attachBrowserEvents() {
    if (!m_page || m_eventsAttached)
        return;
    m_eventsAttached = true;
    m_page->setOnConsoleMessage([this](const QString& line) { m_protocol->Chromium1ConsoleMessage(line); });
    m_browserEvents << connect(m_page, &QWebEnginePage::titleChanged, this,
                               &ConsoleSession::Chromium1TitleChange);
}

void ConsoleSession::ClearBrowserEvents() {
    for (const auto& c : m_browserEvents)
        disconnect(c);
    m_browserEvents.clear();
    m_eventsAttached = false;
    if (m_page)
        m_page->setOnConsoleMessage({});
}

void ConsoleSession::Chromium1AfterCreated() {
    FTimerConnect->start();
}

void ConsoleSession::Chromium1Close() {
    // The host window goes first; the browser finishes closing once it is gone.
    postDestroyParent();
}

void ConsoleSession::Connect() {
    if (m_runtime.ErrorInt())
        return;
    std::exception_ptr failure;
    try {
        if (!FConectado) {
            LPaginaId = 0;
            m_surface.showConnecting();
            SendNotificationCenterDirect(TTypeHeader::Th_Connecting);
            const QDateTime start = m_clock.now();
            createBrowser();
            const int limit = multiDevice() ? kCreateLimitMultiDeviceMs : kCreateLimitMs;
            // Nothing to wait for when no browser could be made.
            while (m_view && !m_browserInitialised && start.msecsTo(m_clock.now()) < limit)
                SleepProcessing(10);
            FConectado = m_browserInitialised && m_view;
        }
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "browser start failed:" << e.what();
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!FConectado)
        qCWarning(lcEngine) << "browser did not start; view made:" << bool(m_view);
    setTimerMonitoring(FConectado);
    if (!FConectado) {
        SendNotificationCenterDirect(TTypeHeader::Th_Disconnected);
        throw ConsoleError(QStringLiteral("Erro ao criar browser no CEF"));
    }
    attachBrowserEvents();
    if (failure)
        std::rethrow_exception(failure);
}

void ConsoleSession::DisConnect() {
    if (!FConectado)
        return;
    try {
        m_surface.stopQrCapture();
    } catch (...) {
    }
    FTimerConnect->stop();
    FTimerMonitoring->stop();
    try {
        StopMonitor();
    } catch (...) {
    }
    try {
        m_protocol->forgetLastQrCode();
        if (m_view) {
            if (m_page)
                m_page->triggerAction(QWebEnginePage::Stop);
            Chromium1Close();
        }
        SleepProcessing(200);
        LPaginaId = 0;
    } catch (...) {
    }
    FConectado = false;
}

void ConsoleSession::StopWebBrowser() {
    LPaginaId = 0;
    try {
        StopMonitor();
    } catch (...) {
    }
    FTimerConnect->stop();
    FTimerMonitoring->stop();
    if (m_view && m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
    SendNotificationCenterDirect(TTypeHeader::Th_Abort);
    LPaginaId = 0;
}

void ConsoleSession::ReloaderWeb() {
    if (!FConectado || !m_page)
        return;
    m_page->triggerAction(QWebEnginePage::Stop);
    m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

void ConsoleSession::SetZoom(int Pvalue) {
    if (Pvalue == Fzoom)
        return;
    Fzoom = Pvalue;
    if (!m_view || !m_page)
        return;
    double factor = 1.0;
    if (Pvalue < 0)
        factor = kZoomOutSteps[std::min<std::size_t>(std::size_t(-Pvalue), kZoomOutSteps.size()) - 1];
    m_page->setZoomFactor(factor);
}

// ---------------------------------------------------------------- page events

QString ConsoleSession::keepAliveScript() {
    return QStringLiteral(
        "interval=window.setInterval(async function() {new Promise((resolve,reject)=>{let all=[];"
        "all=document.querySelectorAll(\"button\");let btn=all[0].innerHTML;if(!btn.includes(\"atualizar\"))"
        "{all[0].click()}})},60000)");
}

void ConsoleSession::Chromium1TitleChange(const QString&) {
    LPaginaId += 1;
    if (LPaginaId > 3 && LPaginaId < 10) {
        SetZoom(FOwner ? FOwner->configZoom() : 0);
        m_surface.showLoggedIn();
        LPaginaId = 20;
        if (FOnNotificationCenter)
            SendNotificationCenterDirect(TTypeHeader::Th_Connected);
    }
    if (LPaginaId <= 3 && FFormType == TFormQrCodeType::Ft_Http)
        SetZoom(-2);
    try {
        ExecuteJS(keepAliveScript(), TRunMode::Direct);
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "keep-alive not started:" << e.what();
    }
}

// ---------------------------------------------------------------- ticks

void ConsoleSession::injectionTick() {
    FTimerConnect->stop();
    const QPointer<ConsoleSession> self(this);
    try {
        if (FOwner == nullptr || !FOwner->injectionAllowed()) {
            FTimerConnect->start();
            return;
        }
        if (FCanUpdate)
            SleepProcessing(10000);
        if (!self || !FOwner)
            return;
        ExecuteScriptNow(FOwner->scriptText());
        SleepProcessing(1000);
        if (!self)
            return;
        if (FOwner)
            FOwner->afterInjectJS();
        StartMonitor(FOwner ? FOwner->secondsMonitor() : 3);
        SleepProcessing(1000);
        if (!self)
            return;
        FCanUpdate = false;
        SendNotificationCenterDirect(TTypeHeader::Th_Initializing);
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "script injection failed:" << e.what();
        if (self)
            FTimerConnect->start();
    }
}

bool ConsoleSession::BatteryCheckDue() {
    if (!FConectado)
        return false;
    FCountBattery += 1;
    if (FCountBattery > FCountBatteryMax) {
        FCountBattery = 0;
        return true;
    }
    return false;
}

void ConsoleSession::monitorTick() {
    if (QCoreApplication::closingDown())
        return;
    FTimerMonitoring->stop();
    const QPointer<ConsoleSession> self(this);
    try {
        if (FOwner && FOwner->authenticated()) {
            if (FMonitorLowBattry && BatteryCheckDue())
                m_catalogue->GetBatteryLevel();
            m_catalogue->CheckLoggedIn();
        }
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "monitor tick:" << e.what();
    }
    if (self)
        setTimerMonitoring(FConectado);
}

void ConsoleSession::captureTick() {
    if (!m_surface.qrWindowExists())
        return;
    m_surface.stopQrCapture();
    const QPointer<ConsoleSession> self(this);
    try {
        if (FFormType == TFormQrCodeType::Ft_Http)
            CaptureQrCodeWeb();
        else
            CaptureQrCode();
    } catch (...) {
    }
    if (self)
        m_surface.startQrCapture();
}

// ---------------------------------------------------------------- the command channel

void ConsoleSession::runInPage(const QString& script) {
    if (m_page)
        m_page->runJavaScript(script);
}

void ConsoleSession::ExecuteJS(const QString& script, TRunMode mode) {
    if (m_runtime.ErrorInt())
        return;
    if (!FConectado)
        throw ConsoleNotConnected();
    if (!m_page)
        return;
    if (mode == TRunMode::Direct) {
        runInPage(script);
        return;
    }
    // Runs at the next turn of the event loop, if this session and its browser are still there.
    const QPointer<ConsoleSession> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, script] {
            if (self)
                self->runInPage(script);
        },
        Qt::QueuedConnection);
}

void ConsoleSession::ExecuteJS(const QString& PScript, bool PDirect, const QString&, int) {
    ExecuteJS(PScript, PDirect ? TRunMode::Direct : TRunMode::Deferred);
}

void ConsoleSession::ExecuteScriptNow(const QString& PScript, const QString&, int) {
    runInPage(PScript);
}

void ConsoleSession::StartMonitor(int Seconds) {
    ExecuteScriptNow(QStringLiteral("startMonitor(intervalSeconds=%1)").arg(Seconds));
}

void ConsoleSession::StopMonitor() {
    ExecuteJS(QStringLiteral("stopMonitor();"), TRunMode::Direct);
}

void ConsoleSession::SendNotificationCenterDirect(TTypeHeader kind, const TResponseRecord* record) {
    FHeaderAtual = kind;
    if (FOnNotificationCenter)
        FOnNotificationCenter(kind, QString(), record);
    processPendingMessages();
}

void ConsoleSession::SleepProcessing(int ms) {
    ::SleepProcessing(m_clock, ms);
}

void ConsoleSession::processPendingMessages() {
    QCoreApplication::processEvents();
}

bool ConsoleSession::hasNotificationCenter() const {
    return bool(FOnNotificationCenter);
}

void ConsoleSession::callNotificationCenter(TTypeHeader kind, const QString& value,
                                            const TResponseRecord* record) {
    if (FOnNotificationCenter)
        FOnNotificationCenter(kind, value, record);
}

void ConsoleSession::OnErrorInternal(const QString& error, const QString& infoAdc) {
    if (FOnErrorInternal)
        FOnErrorInternal(error, infoAdc);
}

void ConsoleSession::raiseGetAllContactList(const TRetornoAllContacts& contacts) {
    if (FOwner)
        FOwner->raiseGetAllContactList(contacts);
}

void ConsoleSession::raiseGetInviteGroup(const QString& invite) {
    if (FOwner)
        FOwner->raiseGetInviteGroup(invite);
}

bool ConsoleSession::processGroupMessages() const {
    return FOwner && FOwner->processGroupMessages();
}

bool ConsoleSession::multiDevice() const {
    return FOwner && FOwner->multiDevice();
}

void ConsoleSession::WriteConsoleLog(const QString& text, const QString& label) {
    m_runtime.WriteConsoleLog(text, label);
}

void ConsoleSession::setTimerConnect(bool on) {
    FTimerConnect->setEnabled(on);
}

void ConsoleSession::setTimerMonitoring(bool on) {
    FTimerMonitoring->setEnabled(on);
}

// ---------------------------------------------------------------- QR code

void ConsoleSession::StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm) {
    FFormType = PQrCodeType;
    if (PQrCodeType == TFormQrCodeType::Ft_Http) {
        m_surface.hideQrWindow();
        SendNotificationCenterDirect(TTypeHeader::Th_ConnectingFt_HTTP);
        CaptureQrCodeWeb();
        if (PViewForm)
            m_surface.show();
        return;
    }
    SleepProcessing(30);
    if (PQrCodeType == TFormQrCodeType::Ft_None && (FOwner == nullptr || !FOwner->hasGetQrCodeHandler()))
        throw ConsoleError(QStringLiteral("OnGetQrCode não foi definido"));
    SendNotificationCenterDirect(TTypeHeader::Th_ConnectingFt_Desktop);
    if (m_surface.qrWindowExists() && !m_surface.qrWindowShowing())
        m_surface.showQrWindow(PQrCodeType);
}

void ConsoleSession::StopQrCode(TFormQrCodeType PQrCodeType) {
    m_surface.hideQrWindow();
    if (PQrCodeType == TFormQrCodeType::Ft_Http)
        DisConnect();
}

void ConsoleSession::CaptureQrCode() {
    ExecuteJS(captureScript("getQrCode"), TRunMode::Deferred);
}

void ConsoleSession::CaptureQrCodeWeb() {
    ExecuteJS(captureScript("getQrCodeWEB"), TRunMode::Deferred);
}

void ConsoleSession::hideQrWindow() {
    m_surface.hideQrWindow();
}

void ConsoleSession::ProcessQrCode(TQrCodeClass& record) {
    if (!m_surface.qrWindowExists())
        return;
    if (record.FTags & (TQrCodeRet::TQR_Http | TQrCodeRet::TQR_Img)) {
        m_surface.hideQrWindow();
        return;
    }
    TResultQRCodeClass& result = record.FResult;
    if (!result.FAImageDif)
        return;
    try {
        // A picture that does not decode is no code to scan: keep the placeholder.
        if (!result.FAQrCodeSucess) {
            m_surface.showQrPlaceholder();
            return;
        }
        result.FInjectWorking = true;
        m_surface.showQrCode(result.FAQrCodeImage);
        if (FOwner)
            FOwner->raiseGetQrCode(result);
    } catch (...) {
        m_surface.showQrPlaceholder();
    }
}

void ConsoleSession::FrmQRCodeClosed() {
    if (FFormType == TFormQrCodeType::Ft_Desktop)
        StopWebBrowser();
}

// ---------------------------------------------------------------- shutdown chain

void ConsoleSession::postFinalize() {
    QCoreApplication::postEvent(this, new ConsoleEvent(CONSOLE_FINALIZE));
}

void ConsoleSession::postDestroyParent() {
    QCoreApplication::postEvent(this, new ConsoleEvent(CONSOLE_DESTROY_PARENT));
}

bool ConsoleSession::event(QEvent* e) {
    if (e->type() == CONSOLE_FINALIZE) {
        onFinalize();
        return true;
    }
    if (e->type() == CONSOLE_DESTROY_PARENT) {
        onDestroyParent();
        return true;
    }
    return QObject::event(e);
}

void ConsoleSession::onFinalize() {
    const QPointer<ConsoleSession> self(this);
    FCanClose = false;
    SendNotificationCenterDirect(TTypeHeader::Th_Disconnecting);
    if (!self)
        return;
    ClearBrowserEvents();
    m_surface.hideWindow();
    const bool hadBrowser = FConectado && m_view;
    DisConnect();
    // Without a browser there is no close chain to wait for; announce its end all the same.
    if (!hadBrowser && self && FHeaderAtual != TTypeHeader::Th_Destroying)
        postDestroyParent();
    const QDateTime start = m_clock.now();
    while (self && FHeaderAtual != TTypeHeader::Th_Destroying &&
           start.msecsTo(m_clock.now()) < kShutdownWaitLimitMs)
        SleepProcessing(20);
    if (!self)
        return;
    SleepProcessing(200);
    if (!self)
        return;
    FCanClose = true;
    m_surface.closeWindow();
}

void ConsoleSession::onDestroyParent() {
    const QPointer<ConsoleSession> self(this);
    // The host window goes once; a second message (the engine's forced close) only announces.
    const bool first = !m_parentDestroyed;
    if (first) {
        m_parentDestroyed = true;
        destroyBrowser();
    }
    SleepProcessing(10);
    if (!self)
        return;
    SendNotificationCenterDirect(TTypeHeader::Th_Disconnected);
    if (!self)
        return;
    SleepProcessing(150);
    if (!self)
        return;
    SendNotificationCenterDirect(TTypeHeader::Th_Destroying);
    if (!self)
        return;
    SleepProcessing(10);
    if (self && first) {
        // The browser has ended: ask the window to close (granted only at the end of the shutdown).
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->m_surface.closeWindow();
            },
            Qt::QueuedConnection);
    }
}

void ConsoleSession::announceDestroy() {
    if (m_destroyAnnounced)
        return;
    m_destroyAnnounced = true;
    m_surface.releaseQrWindow();
    FTimerConnect->stop();
    FTimerMonitoring->stop();
    if (FOnNotificationCenter)
        FOnNotificationCenter(TTypeHeader::Th_Destroy, QString(), nullptr);
}
