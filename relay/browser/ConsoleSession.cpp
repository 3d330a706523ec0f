#include "relay/browser/ConsoleSession.h"

#include "common/platform/Addresses.h"
#include "common/platform/Clock.h"
#include "common/platform/Timer.h"
#include "relay/browser/ConsolePage.h"
#include "relay/browser/ConsoleRecovery.h"
#include "relay/browser/ConsoleSurface.h"
#include "relay/browser/PageHeapKeeper.h"
#include "relay/devtools/BrowserLaunch.h"
#include "relay/devtools/DevToolsConnection.h"
#include "relay/devtools/DevToolsSession.h"
#include "relay/devtools/HeadlessBrowser.h"
#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/ConsoleProtocol.h"
#include "relay/engine/EngineLog.h"
#include "relay/engine/ResponseRecords.h"
#include "relay/engine/SessionState.h"
#include "relay/engine/TCEFConfig.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonArray>

#include <array>
#include <utility>

const QEvent::Type ConsoleSession::CONSOLE_FINALIZE = QEvent::Type(QEvent::User + 0x101);
const QEvent::Type ConsoleSession::CONSOLE_DESTROY_PARENT = QEvent::Type(QEvent::User + 0xA06);

namespace {
constexpr int kMonitorIntervalMs = 10000;
constexpr int kConnectIntervalMs = 1000;
// How long the shutdown waits for the browser's close chain before it closes anyway.
constexpr int kShutdownWaitLimitMs = 10000;

// The browser's zoom steps below 100 %, one step down at a time.
constexpr std::array<double, 7> kZoomOutSteps{0.9, 0.8, 0.75, 0.67, 0.5, 0.33, 0.25};

// The page's title is watched from a world of the console's own, which the page cannot see: a
// binding there hands every change to the console.
const QString kWatchWorld = QStringLiteral("console-watch");
const QString kTitleBinding = QStringLiteral("titleChanged");
const QString kTitleWatch = QStringLiteral(
    "(function(){if(window.watching)return;window.watching=true;var last=null;function report(){var "
    "t=document.title;if(t!==last){last=t;titleChanged(t);}}"
    "function watch(){report();var head=document.head||document.documentElement;"
    "if(head)new MutationObserver(report).observe(head,{subtree:true,childList:true,characterData:true});}"
    "if(document.readyState==='loading')document.addEventListener('DOMContentLoaded',watch);else "
    "watch();})();");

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
    , m_defaultUrl(Addresses(runtime.programFolder()).whatsAppWeb())
    , m_notices([] { QCoreApplication::processEvents(); }) {
    FTimerMonitoring = std::make_unique<Timer>(clock, kMonitorIntervalMs);
    FTimerConnect = std::make_unique<Timer>(clock, kConnectIntervalMs);
    connect(FTimerMonitoring.get(), &Timer::timeout, this, [this] { monitorTick(); });
    connect(FTimerConnect.get(), &Timer::timeout, this, [this] { injectionTick(); });
    FCountBatteryMax = 60 / (kMonitorIntervalMs / 1000) * 3;
    m_recovery = std::make_unique<ConsoleRecovery>(clock);
    connect(m_recovery.get(), &ConsoleRecovery::restartDue, this, [this] { recover(); });
    connect(m_recovery.get(), &ConsoleRecovery::loginLimitPassed, this, [this] { loginNotRecovered(); });
    m_openExternally = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    m_catalogue = std::make_unique<CommandCatalogue>(*this, m_notices);
    m_protocol = std::make_unique<ConsoleProtocol>(protocolHandlers(), m_notices, *m_catalogue);
}

// What the page's lines change in the session: its log, the engine's error relay and settings,
// the QR window and the timers.
ConsoleProtocolHandlers ConsoleSession::protocolHandlers() {
    ConsoleProtocolHandlers handlers;
    handlers.WriteConsoleLog = [this](const QString& text, const QString& label) {
        m_runtime.WriteConsoleLog(text, label);
    };
    handlers.OnErrorInternal = [this](const QString& error, const QString& infoAdc) {
        if (FOnErrorInternal)
            FOnErrorInternal(error, infoAdc);
    };
    handlers.processGroupMessages = [this] { return FOwner && FOwner->processGroupMessages(); };
    handlers.multiDevice = [this] { return FOwner && FOwner->multiDevice(); };
    handlers.hideQrWindow = [this] { m_surface.hideQrWindow(); };
    handlers.ProcessQrCode = [this](TQrCodeClass& record) { ProcessQrCode(record); };
    handlers.setTimerConnect = [this](bool on) { FTimerConnect->setEnabled(on); };
    handlers.setTimerMonitoring = [this](bool on) { FTimerMonitoring->setEnabled(on); };
    handlers.ClearBrowserEvents = [this] { ClearBrowserEvents(); };
    handlers.setCanUpdate = [this](bool on) { FCanUpdate = on; };
    return handlers;
}

ConsoleSession::~ConsoleSession() {
    // A wait of this session's ends with it.
    nudge();
    announceDestroy();
    ClearBrowserEvents();
    // The window's panel lets go of the page before the page goes; what still runs of the browser
    // is killed with it.
    dropPage();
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
}

bool ConsoleSession::mayOpenOutside(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

void ConsoleSession::openOutside(const QUrl& url) {
    if (!mayOpenOutside(url)) {
        qCInfo(lcEngine) << "not opened outside:" << url.toString();
        return;
    }
    qCInfo(lcEngine) << "opening outside:" << url.toString();
    if (m_openExternally)
        m_openExternally(url);
}

// ---------------------------------------------------------------- the browser

DevToolsSession* ConsoleSession::pageSession() const {
    return m_page ? &m_page->session() : nullptr;
}

void ConsoleSession::pageCall(const QString& method, const QJsonObject& params) {
    if (m_page)
        m_page->session().call(method, params);
}

// The page goes: the calls waiting for it did not run, and they hear so once it is no longer the
// session's page.
void ConsoleSession::dropPage() {
    if (m_runtime.Chromium() == m_surface.pageView())
        m_runtime.setChromium(nullptr);
    const std::unique_ptr<ConsolePage> gone = std::move(m_page);
}

void ConsoleSession::createBrowser() {
    if (m_browser)
        return;
    m_parentDestroyed = false;
    m_browserInitialised = false;
    // Both would use the same profile: the next browser starts once the last one has ended.
    if (m_closing) {
        m_startAfterClose = true;
        return;
    }
    startBrowser();
}

void ConsoleSession::startBrowser() {
    m_startAfterClose = false;
    const TCEFConfig::RuntimeSettings& settings = m_runtime.runtime();
    const BrowserLaunch launch = BrowserLaunch::fromSettings(m_runtime.programFolder(), settings.userDataPath,
                                                             settings.cache, m_runtime.chromiumSwitches());
    m_browser = std::make_unique<HeadlessBrowser>(m_clock, launch);
    HeadlessBrowser* browser = m_browser.get();
    connect(browser, &HeadlessBrowser::ready, this, [this, browser] { onBrowserReady(browser); });
    connect(browser, &HeadlessBrowser::failed, this,
            [this, browser](const QString& why) { onBrowserFailed(browser, why); });
    connect(browser, &HeadlessBrowser::crashed, this,
            [this, browser](const QString& why) { onBrowserCrashed(browser, why); });
    connect(browser, &HeadlessBrowser::ended, this, [this, browser] { onBrowserClosed(browser); });
    connect(browser, &HeadlessBrowser::probeEnded, this, &ConsoleSession::nudge);
    browser->start();
}

void ConsoleSession::onBrowserReady(HeadlessBrowser* browser) {
    if (browser != m_browser.get() || !browser->pageSession())
        return;
    m_page =
        std::make_unique<ConsolePage>(m_clock, *browser->pageSession(), m_surface, m_runtime.tempFolder());
    DevToolsSession* page = &m_page->session();
    m_documentLoaded = false;
    const QPointer<ConsoleSession> self(this);
    page->on(
        u"Runtime.consoleAPICalled"_qs,
        [this](const QJsonObject& params) {
            if (m_eventsAttached)
                m_protocol->Chromium1ConsoleMessage(consoleText(params));
        },
        this);
    page->on(
        u"Runtime.bindingCalled"_qs,
        [this](const QJsonObject& params) {
            if (m_eventsAttached && params.value(u"name").toString() == kTitleBinding)
                Chromium1TitleChange(params.value(u"payload").toString());
        },
        this);
    page->on(
        u"Page.frameNavigated"_qs,
        [this](const QJsonObject& params) {
            // Only the page's own document counts, not its frames.
            if (!params.value(u"frame").toObject().contains(u"parentId"))
                documentStarted();
        },
        this);
    page->on(
        u"Page.domContentEventFired"_qs,
        [this](const QJsonObject&) {
            // A document that began before the watch was registered is watched from here on.
            if (m_page)
                m_page->session().call(
                    u"Page.getFrameTree"_qs, {},
                    [self = QPointer<ConsoleSession>(this)](const DevToolsReply& reply) {
                        const QString frame = reply.result.value(u"frameTree")
                                                  .toObject()
                                                  .value(u"frame")
                                                  .toObject()
                                                  .value(u"id")
                                                  .toString();
                        if (!self || !self->m_page || frame.isEmpty())
                            return;
                        self->m_page->session().call(
                            u"Page.createIsolatedWorld"_qs,
                            QJsonObject{{u"frameId"_qs, frame}, {u"worldName"_qs, kWatchWorld}},
                            [self](const DevToolsReply& world) {
                                const int context = world.result.value(u"executionContextId").toInt();
                                if (self && self->m_page && context > 0)
                                    self->m_page->session().call(u"Runtime.evaluate"_qs,
                                                                 QJsonObject{{u"expression"_qs, kTitleWatch},
                                                                             {u"contextId"_qs, context},
                                                                             {u"silent"_qs, true}});
                            });
                    });
        },
        this);
    page->on(
        u"Page.javascriptDialogOpening"_qs,
        [this](const QJsonObject&) {
            // Nobody is there to answer a dialog; left open it would stop the page.
            pageCall(u"Page.handleJavaScriptDialog"_qs, QJsonObject{{u"accept"_qs, true}});
        },
        this);
    page->on(
        u"Page.windowOpen"_qs,
        [this](const QJsonObject& params) { openOutside(QUrl(params.value(u"url").toString())); }, this);
    if (DevToolsConnection* connection = browser->connection()) {
        // Whatever the page opens in a new window goes to the desktop instead (Page.windowOpen
        // above); the window itself is closed as soon as it exists.
        const QString pageTarget = browser->pageTargetId();
        connection->subscribe(
            {}, u"Target.targetCreated"_qs,
            [connection = QPointer<DevToolsConnection>(connection), pageTarget](const QJsonObject& params) {
                const QJsonObject info = params.value(u"targetInfo").toObject();
                if (connection && info.value(u"type").toString() == u"page" &&
                    info.value(u"targetId").toString() != pageTarget &&
                    info.value(u"openerId").toString() == pageTarget)
                    connection->call(u"Target.closeTarget"_qs,
                                     QJsonObject{{u"targetId"_qs, info.value(u"targetId")}});
            },
            this);
        connection->call(u"Browser.setDownloadBehavior"_qs, QJsonObject{{u"behavior"_qs, u"deny"_qs}});
    }
    pageCall(u"Page.enable"_qs);
    pageCall(u"Runtime.enable"_qs);
    pageCall(u"Runtime.addBinding"_qs,
             QJsonObject{{u"name"_qs, kTitleBinding}, {u"executionContextName"_qs, kWatchWorld}});
    pageCall(u"Page.addScriptToEvaluateOnNewDocument"_qs,
             QJsonObject{{u"source"_qs, kTitleWatch}, {u"worldName"_qs, kWatchWorld}});
    m_runtime.setChromium(m_page->show(browser->launch().headful));
    m_surface.setPageZoom(
        Fzoom < 0 ? kZoomOutSteps[std::min<std::size_t>(std::size_t(-Fzoom), kZoomOutSteps.size()) - 1]
                  : 1.0);
    attachBrowserEvents();
    pageCall(u"Page.navigate"_qs, QJsonObject{{u"url"_qs, m_defaultUrl}});
    m_browserInitialised = true;
    Chromium1AfterCreated();
    nudge();
}

void ConsoleSession::onBrowserFailed(HeadlessBrowser* browser, const QString& why) {
    if (browser != m_browser.get())
        return;
    qCWarning(lcEngine) << "the browser did not start:" << why;
    m_browserTrouble = why;
    dropBrowser();
    // A start during recovery is tried again; Connect() sees the failure by itself.
    if (FConectado && !m_parentDestroyed)
        m_recovery->startFailed();
}

void ConsoleSession::onBrowserCrashed(HeadlessBrowser* browser, const QString& why) {
    if (browser != m_browser.get())
        return;
    qCWarning(lcEngine) << "the browser crashed:" << why;
    m_browserTrouble = why;
    dropBrowser();
    if (!FConectado || m_parentDestroyed)
        return;
    // The login is kept in the profile: the page comes back without a scan. The session is not
    // connected until then; what was not taken stays not taken.
    if (FOwner)
        FOwner->session().set(SessionState::Phase::Recovering);
    LPaginaId = 0;
    FCanUpdate = false;
    FTimerConnect->stop();
    m_notices.SendNotificationCenterDirect(TTypeHeader::Th_Connecting);
    m_recovery->browserLost();
}

void ConsoleSession::setRecoveredLoginLimit(int ms) {
    m_recovery->setRecoveredLoginLimit(ms);
}

int ConsoleSession::recoveries() const {
    return m_recovery->recoveries();
}

// The browser came back, but its page has not logged in: a browser killed right after the scan may
// not have written the login to its profile yet, and the page waits for a new scan that nobody is
// shown. The session ends as lost, as it does when the phone logs out, so that the program asks for
// the scan again; nothing that was not taken has been filed as sent.
void ConsoleSession::loginNotRecovered() {
    if (!FConectado || m_parentDestroyed || LPaginaId >= 20)
        return;
    qCWarning(lcEngine) << "the page came back without its login; the session ends";
    m_recovery->loginNotRecovered();
    m_notices.callNotificationCenter(TTypeHeader::Th_ForceDisconnect, QString());
}

void ConsoleSession::recover() {
    if (!FConectado || m_parentDestroyed || m_browser)
        return;
    if (!m_recovery->mayStartAgain()) {
        qCWarning(lcEngine) << "the browser could not be brought back; the session ends";
        m_runtime.browserCannotStart(m_browserTrouble);
        m_notices.callNotificationCenter(TTypeHeader::Th_ForceDisconnect, QString());
        return;
    }
    qCInfo(lcEngine) << "starting the browser again";
    createBrowser();
}

// The browser's page is gone (crashed, failed or closing): calls waiting for it did not run.
void ConsoleSession::dropBrowser() {
    m_browserInitialised = false;
    dropPage();
    if (m_browser) {
        // It may be the sender of the signal being handled.
        HeadlessBrowser* browser = m_browser.release();
        browser->kill();
        browser->deleteLater();
    }
    nudge();
}

void ConsoleSession::onBrowserClosed(HeadlessBrowser* browser) {
    if (browser != m_closing.get())
        return;
    m_closing.release()->deleteLater();
    if (std::exchange(m_announceAfterClose, false))
        announceEnd(true);
    if (m_startAfterClose)
        startBrowser();
}

bool ConsoleSession::destroyBrowser() {
    ClearBrowserEvents();
    m_documentLoaded = false;
    m_browserInitialised = false;
    dropPage();
    if (!m_browser)
        return false;
    // Closed in order, so that the profile keeps the login; it may take a few seconds.
    m_closing = std::move(m_browser);
    m_closing->close();
    nudge();
    return true;
}

void ConsoleSession::attachBrowserEvents() {
    m_eventsAttached = m_page != nullptr;
}

void ConsoleSession::ClearBrowserEvents() {
    m_eventsAttached = false;
}

QString ConsoleSession::consoleText(const QJsonObject& consoleApiCalled) {
    QStringList parts;
    for (const QJsonValue argument : consoleApiCalled.value(u"args").toArray()) {
        const QJsonObject object = argument.toObject();
        const QJsonValue value = object.value(u"value");
        if (value.isString())
            parts << value.toString();
        else if (object.contains(u"unserializableValue"))
            parts << object.value(u"unserializableValue").toString();
        else if (value.isBool())
            parts << (value.toBool() ? u"true"_qs : u"false"_qs);
        else if (value.isDouble())
            parts << QString::number(value.toDouble(), 'g', 17);
        else if (object.value(u"type").toString() == u"undefined")
            parts << u"undefined"_qs;
        else if (object.value(u"subtype").toString() == u"null")
            parts << u"null"_qs;
        else
            parts << object.value(u"description").toString();
    }
    return parts.join(u' ');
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
    const int limit = FOwner && FOwner->multiDevice() ? kCreateLimitMultiDeviceMs : kCreateLimitMs;
    try {
        if (!FConectado) {
            LPaginaId = 0;
            m_browserTrouble.clear();
            m_surface.showConnecting();
            m_notices.SendNotificationCenterDirect(TTypeHeader::Th_Connecting);
            createBrowser();
            const QPointer<ConsoleSession> self(this);
            // Learning the browser's user agent has a limit of its own; the start's begins after it.
            waitFor([this] { return !m_browser || !m_browser->probing() || m_browserInitialised; },
                    HeadlessBrowser::kProbeTimeoutMs + limit);
            if (!self)
                return;
            // Until the browser is ready; nothing to wait for once no browser could be made or its
            // start has failed.
            waitFor([this] { return (!m_browser && !m_startAfterClose) || m_browserInitialised; }, limit);
            if (!self)
                return;
            FConectado = m_browserInitialised && m_browser;
            if (!FConectado && m_browser)
                dropBrowser();
        }
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "browser start failed:" << e.what();
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!FConectado)
        qCWarning(lcEngine) << "the browser did not start in time";
    FTimerMonitoring->setEnabled(FConectado);
    if (!FConectado) {
        m_notices.SendNotificationCenterDirect(TTypeHeader::Th_Disconnected);
        m_runtime.browserCannotStart(!m_browserTrouble.isEmpty()
                                         ? m_browserTrouble
                                         : QStringLiteral("sem resposta em %1 s").arg(limit / 1000));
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
        if (m_browser) {
            pageCall(u"Page.stopLoading"_qs);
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
    pageCall(u"Page.stopLoading"_qs);
    m_notices.SendNotificationCenterDirect(TTypeHeader::Th_Abort);
    LPaginaId = 0;
}

void ConsoleSession::ReloaderWeb() {
    if (!FConectado || !m_page)
        return;
    pageCall(u"Page.stopLoading"_qs);
    pageCall(u"Page.reload"_qs, QJsonObject{{u"ignoreCache"_qs, true}});
}

void ConsoleSession::SetZoom(int Pvalue) {
    if (Pvalue == Fzoom)
        return;
    Fzoom = Pvalue;
    double factor = 1.0;
    if (Pvalue < 0)
        factor = kZoomOutSteps[std::min<std::size_t>(std::size_t(-Pvalue), kZoomOutSteps.size()) - 1];
    m_surface.setPageZoom(factor);
}

// ---------------------------------------------------------------- page events

QString ConsoleSession::keepAliveScript() {
    return QStringLiteral(
        "interval=window.setInterval(async function() {new Promise((resolve,reject)=>{let all=[];"
        "all=document.querySelectorAll(\"button\");let btn=all[0].innerHTML;if(!btn.includes(\"atualizar\"))"
        "{all[0].click()}})},60000)");
}

void ConsoleSession::Chromium1TitleChange(const QString& title) {
    // A title comes from a document of the page's own: the next one to start is a reload, even
    // when the browser's notice of this document's navigation was not seen.
    m_documentLoaded = true;
    LPaginaId += 1;
    qCDebug(lcEngine) << "title" << LPaginaId << title;
    if (LPaginaId > 3 && LPaginaId < 10) {
        SetZoom(FOwner ? FOwner->configZoom() : 0);
        m_surface.showLoggedIn();
        LPaginaId = 20;
        m_recovery->loggedIn();
        if (m_notices.hasNotificationCenter())
            m_notices.SendNotificationCenterDirect(TTypeHeader::Th_Connected);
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
        m_notices.SendNotificationCenterDirect(TTypeHeader::Th_Initializing);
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
        // Until the page's current document has logged in (a browser brought back, a new connection
        // or a reload), the page has no login to lose: asking it then would end the session while
        // its login is still on the way.
        if (FOwner && FOwner->authenticated() && LPaginaId >= 20) {
            if (FMonitorLowBattry && BatteryCheckDue())
                m_catalogue->GetBatteryLevel();
            m_catalogue->CheckLoggedIn();
        }
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "monitor tick:" << e.what();
    }
    if (self)
        FTimerMonitoring->setEnabled(FConectado);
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
    if (!m_page)
        return;
    const QPointer<ConsoleSession> self(this);
    const DevToolsSession* page = pageSession();
    m_page->session().call(
        u"Runtime.evaluate"_qs, PageCalls::evaluation(script, false),
        [self, page](const DevToolsReply& reply) {
            if (self && self->pageSession() == page && page)
                PageCalls::releaseHandles(*self->pageSession(), reply);
        },
        0);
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

void ConsoleSession::ExecuteJSAnswered(const QString& script, TPageAnswerHandler answer) {
    if (m_runtime.ErrorInt())
        return answer(TPageAnswer::NotRun);
    if (!FConectado)
        throw ConsoleNotConnected();
    if (!m_page)
        return answer(TPageAnswer::NotRun);
    m_page->run(script, std::move(answer));
}

void ConsoleSession::passText(const QString& key, QStringView text) {
    if (m_runtime.ErrorInt())
        return;
    if (!FConectado)
        throw ConsoleNotConnected();
    if (m_page && !m_page->passText(key, text))
        PageChannel::passText(key, text);
}

// A new document in the page: a reload (the logout's, or the user's) leaves no script and no login
// behind. The calls still waiting did not run and the heap keeper starts afresh; the title counter
// starts afresh, the engine waits for the login again, and the script is injected again once the
// page has logged in. The first document of a browser is the one its start (or its recovery) loads.
void ConsoleSession::documentStarted() {
    if (m_page)
        m_page->documentStarted();
    if (!std::exchange(m_documentLoaded, true))
        return;
    qCInfo(lcEngine) << "the page loads a new document: login detection and script injection start afresh";
    LPaginaId = 0;
    m_notices.SendNotificationCenterDirect(TTypeHeader::Th_Connecting);
    FTimerConnect->start();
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

void ConsoleSession::SleepProcessing(int ms) {
    ::SleepProcessing(m_clock, ms);
}

bool ConsoleSession::waitFor(const std::function<bool()>& done, int limitMs) {
    return m_waits.waitFor(m_clock, this, done, limitMs) == NudgedWaits::End::Done;
}

void ConsoleSession::nudge() {
    m_waits.nudge();
}

// ---------------------------------------------------------------- QR code

void ConsoleSession::StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm) {
    FFormType = PQrCodeType;
    if (PQrCodeType == TFormQrCodeType::Ft_Http) {
        m_surface.hideQrWindow();
        m_notices.SendNotificationCenterDirect(TTypeHeader::Th_ConnectingFt_HTTP);
        CaptureQrCodeWeb();
        if (PViewForm)
            m_surface.show();
        return;
    }
    SleepProcessing(30);
    if (PQrCodeType == TFormQrCodeType::Ft_None && (FOwner == nullptr || !FOwner->hasGetQrCodeHandler()))
        throw ConsoleError(QStringLiteral("OnGetQrCode não foi definido"));
    m_notices.SendNotificationCenterDirect(TTypeHeader::Th_ConnectingFt_Desktop);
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
    m_notices.SendNotificationCenterDirect(TTypeHeader::Th_Disconnecting);
    if (!self)
        return;
    ClearBrowserEvents();
    m_surface.hideWindow();
    const bool hadBrowser = FConectado && m_browser;
    DisConnect();
    // Without a browser there is no close chain to wait for; announce its end all the same.
    if (!hadBrowser && self && m_notices.HeaderAtual() != TTypeHeader::Th_Destroying)
        postDestroyParent();
    if (self)
        waitFor([this] { return m_notices.HeaderAtual() == TTypeHeader::Th_Destroying; },
                kShutdownWaitLimitMs);
    if (!self)
        return;
    SleepProcessing(200);
    if (!self)
        return;
    FCanClose = true;
    m_surface.closeWindow();
}

void ConsoleSession::onDestroyParent() {
    // The host window goes once; a second message (the engine's forced close) only announces.
    const bool first = !m_parentDestroyed;
    if (first) {
        m_parentDestroyed = true;
        m_recovery->stop();
        // The end is announced once the browser has closed, so that its profile is whole.
        if (destroyBrowser()) {
            m_announceAfterClose = true;
            return;
        }
    }
    announceEnd(first);
}

void ConsoleSession::announceEnd(bool first) {
    const QPointer<ConsoleSession> self(this);
    SleepProcessing(10);
    if (!self)
        return;
    m_notices.SendNotificationCenterDirect(TTypeHeader::Th_Disconnected);
    if (!self)
        return;
    SleepProcessing(150);
    if (!self)
        return;
    m_notices.SendNotificationCenterDirect(TTypeHeader::Th_Destroying);
    if (!self)
        return;
    nudge();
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
    m_notices.callNotificationCenter(TTypeHeader::Th_Destroy, QString());
}
