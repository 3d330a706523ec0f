#include "relay/browser/TFrmConsole.h"

#include "common/platform/Addresses.h"
#include "common/platform/Clock.h"
#include "common/platform/ShellStart.h"
#include "common/platform/Timer.h"
#include "common/text/RelayCopyName.h"
#include "relay/browser/BrowserRuntime.h"
#include "relay/browser/ConsolePage.h"
#include "relay/browser/SystemMemory.h"
#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/ConsoleProtocol.h"
#include "relay/engine/EngineLog.h"
#include "relay/engine/ResponseRecords.h"
#include "relay/engine/TCEFConfig.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindowStateChangeEvent>

#include <array>

const QEvent::Type TFrmConsole::CONSOLE_FINALIZE = QEvent::Type(QEvent::User + 0x101);
const QEvent::Type TFrmConsole::CONSOLE_DESTROY_PARENT = QEvent::Type(QEvent::User + 0xA06);

namespace {
constexpr int kMonitorIntervalMs = 10000;
constexpr int kConnectIntervalMs = 1000;
constexpr int kConnectingWidth = 1000;
constexpr int kConnectingHeight = 605;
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

constexpr qint64 kBytesPerMb = 1048576;
constexpr int kPictureHeight = 18;

// Paints a picture of `size` logical pixels, sharp on the screen's pixel ratio.
QPixmap paintPicture(QSize size, const std::function<void(QPainter&)>& draw) {
    const qreal ratio = qMax<qreal>(1.0, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return picture;
}

// The engine's mark: a speech bubble over a blue disc, the console's way into the page.
QPixmap engineLogo() {
    constexpr int h = kPictureHeight;
    return paintPicture(QSize(h, h), [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x23, 0x4E, 0x8C));
        p.drawEllipse(QRectF(0, 0, h, h));
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(h * 0.2, h * 0.24, h * 0.6, h * 0.4), h * 0.12, h * 0.12);
        QPainterPath tail;
        tail.moveTo(h * 0.32, h * 0.6);
        tail.lineTo(h * 0.26, h * 0.8);
        tail.lineTo(h * 0.48, h * 0.62);
        tail.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(bubble.united(tail));
        p.setBrush(QColor(0x23, 0x4E, 0x8C));
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(h * (0.34 + 0.16 * i), h * 0.44), h * 0.055, h * 0.055);
    });
}

// The Brazilian flag: the yellow rhombus on green and the blue globe with its white band.
QPixmap brazilFlag() {
    constexpr int h = kPictureHeight;
    constexpr int w = h * 10 / 7;
    return paintPicture(QSize(w, h), [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x00, 0x9C, 0x3B));
        p.drawRect(QRectF(0, 0, w, h));
        const qreal inset = h * 0.1;
        p.setBrush(QColor(0xFF, 0xDF, 0x00));
        p.drawPolygon(QPolygonF({QPointF(w / 2.0, inset), QPointF(w - inset, h / 2.0),
                                 QPointF(w / 2.0, h - inset), QPointF(inset, h / 2.0)}));
        const QRectF globe(w / 2.0 - h * 0.25, h / 2.0 - h * 0.25, h * 0.5, h * 0.5);
        p.setBrush(QColor(0x00, 0x27, 0x76));
        p.drawEllipse(globe);
        p.save();
        QPainterPath clip;
        clip.addEllipse(globe);
        p.setClipPath(clip);
        p.setPen(QPen(Qt::white, h * 0.06));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(globe.left() - h * 0.3, globe.top() + h * 0.12, globe.width() + h * 0.6, h * 0.9),
                  35 * 16, 110 * 16);
        p.restore();
    });
}
} // namespace

void SleepProcessing(Clock& clock, int ms) {
    clock.wait(ms);
}

TFrmConsole::TFrmConsole(Clock& clock, TCEFConfig& runtime, Prompt& prompt, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_clock(clock)
    , m_runtime(runtime)
    , m_prompt(prompt)
    , m_defaultUrl(Addresses(runtime.programFolder()).whatsAppWeb()) {
    setWindowTitle(relayName());
    resize(885, 519);
    if (auto* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pnlGeral = new QFrame(this);
    m_pnlGeral->setObjectName(QStringLiteral("Pnl_Geral"));
    m_pnlGeral->setFrameShape(QFrame::NoFrame);
    auto* geralLayout = new QVBoxLayout(m_pnlGeral);
    geralLayout->setContentsMargins(0, 1, 0, 0);
    layout->addWidget(m_pnlGeral, 1);

    m_pnlTop = new QFrame(this);
    m_pnlTop->setObjectName(QStringLiteral("Pnl_Top"));
    m_pnlTop->setFixedHeight(22);
    m_pnlTop->setAutoFillBackground(true);
    QPalette white = m_pnlTop->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_pnlTop->setPalette(white);
    auto* topLayout = new QHBoxLayout(m_pnlTop);
    topLayout->setContentsMargins(4, 0, 4, 0);
    m_lblCaption = new QLabel(m_pnlTop);
    m_lblCaption->setObjectName(QStringLiteral("Lbl_Caption"));
    m_lblCaption->setAlignment(Qt::AlignCenter);
    m_lblCaption->setStyleSheet(QStringLiteral("color: silver"));
    m_lblVersao =
        new QLabel(QStringLiteral("WhatsEngine version ") + TCEFConfig::WhatsEngineVersion(), m_pnlTop);
    m_lblVersao->setObjectName(QStringLiteral("lbl_Versao"));
    m_lblVersao->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_imgLogoEngine = new QLabel(m_pnlTop);
    m_imgLogoEngine->setObjectName(QStringLiteral("Img_LogoEngine"));
    m_imgLogoEngine->setPixmap(engineLogo());
    m_imgBrasil = new QLabel(m_pnlTop);
    m_imgBrasil->setObjectName(QStringLiteral("Img_Brasil"));
    m_imgBrasil->setPixmap(brazilFlag());
    topLayout->addWidget(m_imgLogoEngine);
    topLayout->addWidget(m_lblCaption, 1);
    topLayout->addWidget(m_lblVersao);
    topLayout->addWidget(m_imgBrasil);
    layout->addWidget(m_pnlTop);
    m_pnlTop->hide();
    for (QLabel* pointed : {m_lblVersao, m_imgLogoEngine, m_imgBrasil})
        pointed->installEventFilter(this);

    m_startProgram = [](const QString& program) { return startDetachedProgram(program); };
    m_quitApplication = [] { QCoreApplication::quit(); };

    FrmQRCode = new TFrmQRCode(clock, prompt, this);
    FrmQRCode->setCLoseForm([this] { FrmQRCodeClosed(); });
    FrmQRCode->setOnCaptureTick([this] { captureTick(); });
    FrmQRCode->hide();

    FTimerMonitoring = std::make_unique<Timer>(clock, kMonitorIntervalMs);
    FTimerConnect = std::make_unique<Timer>(clock, kConnectIntervalMs);
    connect(FTimerMonitoring.get(), &Timer::timeout, this, [this] { monitorTick(); });
    connect(FTimerConnect.get(), &Timer::timeout, this, [this] { injectionTick(); });
    FCountBatteryMax = 60 / (kMonitorIntervalMs / 1000) * 3;

    m_catalogue = std::make_unique<CommandCatalogue>(*this);
    m_protocol = std::make_unique<ConsoleProtocol>(*this, *m_catalogue);
}

TFrmConsole::~TFrmConsole() {
    announceDestroy();
    // The page must go before its profile, which is what writes the login to disk.
    destroyBrowser();
    m_profile.reset();
}

// ---------------------------------------------------------------- properties

void TFrmConsole::SetOwnerForm(ConsoleOwner* value) {
    if (value == FOwner)
        return;
    FOwner = value;
    if (FOwner != nullptr && (!m_runtime.Initialized() || !FOwner->scriptReady()))
        throw ConsoleError(QStringLiteral("A classe GLOBALCEF não foi definida no arquivo de inicialização "
                                          "do programa"));
}

void TFrmConsole::adoptOwner(std::unique_ptr<ConsoleOwner> owner) {
    m_adoptedOwner = std::move(owner);
    SetOwnerForm(m_adoptedOwner.get());
}

std::shared_ptr<const TChatList> TFrmConsole::ChatList() const {
    return m_protocol->ChatList();
}

// ---------------------------------------------------------------- the browser

void TFrmConsole::createBrowser() {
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
    m_view = new QWebEngineView(m_pnlGeral);
    m_view->setObjectName(QStringLiteral("CEFWindowParent1"));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_page = new ConsolePage(m_profile.get(), m_view);
    if (m_openExternally)
        m_page->setOpenExternally(m_openExternally);
    m_view->setPage(m_page);
    m_pnlGeral->layout()->addWidget(m_view);
    m_view->setVisible(true);
    m_runtime.setChromium(m_view);
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        if (!m_browserInitialised) {
            m_browserInitialised = true;
            Chromium1AfterCreated();
        }
    });
    attachBrowserEvents();
    m_view->setUrl(QUrl(m_defaultUrl));
}

void TFrmConsole::destroyBrowser() {
    ClearBrowserEvents();
    if (m_runtime.Chromium() == m_view.data())
        m_runtime.setChromium(nullptr);
    delete m_view.data(); // takes its page with it
    m_browserInitialised = false;
}

void TFrmConsole::attachBrowserEvents() {
    if (!m_page || m_eventsAttached)
        return;
    m_eventsAttached = true;
    m_page->setOnConsoleMessage([this](const QString& line) { m_protocol->Chromium1ConsoleMessage(line); });
    m_browserEvents << connect(m_page, &QWebEnginePage::titleChanged, this,
                               &TFrmConsole::Chromium1TitleChange);
}

void TFrmConsole::ClearBrowserEvents() {
    for (const auto& c : m_browserEvents)
        disconnect(c);
    m_browserEvents.clear();
    m_eventsAttached = false;
    if (m_page)
        m_page->setOnConsoleMessage({});
}

void TFrmConsole::Chromium1AfterCreated() {
    FTimerConnect->start();
}

void TFrmConsole::Chromium1Close() {
    // The host window goes first; the browser finishes closing once it is gone.
    postDestroyParent();
}

void TFrmConsole::Connect() {
    if (m_runtime.ErrorInt())
        return;
    std::exception_ptr failure;
    try {
        if (!FConectado) {
            LPaginaId = 0;
            setFixedSize(kConnectingWidth, kConnectingHeight);
            m_pnlGeral->setEnabled(true);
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

void TFrmConsole::DisConnect() {
    if (!FConectado)
        return;
    try {
        if (FrmQRCode)
            FrmQRCode->TimerGetQrCode().stop();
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
            m_view->stop();
            Chromium1Close();
        }
        SleepProcessing(200);
        LPaginaId = 0;
    } catch (...) {
    }
    FConectado = false;
}

void TFrmConsole::StopWebBrowser() {
    LPaginaId = 0;
    try {
        StopMonitor();
    } catch (...) {
    }
    FTimerConnect->stop();
    FTimerMonitoring->stop();
    if (m_view)
        m_view->stop();
    SendNotificationCenterDirect(TTypeHeader::Th_Abort);
    LPaginaId = 0;
}

void TFrmConsole::ReloaderWeb() {
    if (!FConectado || !m_page)
        return;
    m_page->triggerAction(QWebEnginePage::Stop);
    m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

void TFrmConsole::SetZoom(int Pvalue) {
    if (Pvalue == Fzoom)
        return;
    Fzoom = Pvalue;
    if (!m_view)
        return;
    double factor = 1.0;
    if (Pvalue < 0)
        factor = kZoomOutSteps[std::min<std::size_t>(std::size_t(-Pvalue), kZoomOutSteps.size()) - 1];
    m_view->setZoomFactor(factor);
}

// ---------------------------------------------------------------- page events

QString TFrmConsole::keepAliveScript() {
    return QStringLiteral(
        "interval=window.setInterval(async function() {new Promise((resolve,reject)=>{let all=[];"
        "all=document.querySelectorAll(\"button\");let btn=all[0].innerHTML;if(!btn.includes(\"atualizar\"))"
        "{all[0].click()}})},60000)");
}

void TFrmConsole::Chromium1TitleChange(const QString&) {
    LPaginaId += 1;
    if (LPaginaId > 3 && LPaginaId < 10) {
        SetZoom(FOwner ? FOwner->configZoom() : 0);
        m_pnlGeral->setEnabled(true);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(kConnectingWidth, kConnectingHeight);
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

void TFrmConsole::injectionTick() {
    FTimerConnect->stop();
    const QPointer<TFrmConsole> self(this);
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

bool TFrmConsole::BatteryCheckDue() {
    if (!FConectado)
        return false;
    FCountBattery += 1;
    if (FCountBattery > FCountBatteryMax) {
        FCountBattery = 0;
        return true;
    }
    return false;
}

void TFrmConsole::monitorTick() {
    if (QCoreApplication::closingDown())
        return;
    FTimerMonitoring->stop();
    const QPointer<TFrmConsole> self(this);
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

void TFrmConsole::captureTick() {
    if (!FrmQRCode)
        return;
    FrmQRCode->TimerGetQrCode().stop();
    const QPointer<TFrmConsole> self(this);
    try {
        if (FFormType == TFormQrCodeType::Ft_Http)
            CaptureQrCodeWeb();
        else
            CaptureQrCode();
    } catch (...) {
    }
    if (self && FrmQRCode)
        FrmQRCode->TimerGetQrCode().start();
}

// ---------------------------------------------------------------- the command channel

void TFrmConsole::runInPage(const QString& script) {
    if (m_page)
        m_page->runJavaScript(script);
}

void TFrmConsole::ExecuteJS(const QString& script, TRunMode mode) {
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
    // Runs at the next turn of the event loop, if this console and its browser are still there.
    const QPointer<TFrmConsole> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, script] {
            if (self)
                self->runInPage(script);
        },
        Qt::QueuedConnection);
}

void TFrmConsole::ExecuteJS(const QString& PScript, bool PDirect, const QString&, int) {
    ExecuteJS(PScript, PDirect ? TRunMode::Direct : TRunMode::Deferred);
}

void TFrmConsole::ExecuteScriptNow(const QString& PScript, const QString&, int) {
    runInPage(PScript);
}

void TFrmConsole::StartMonitor(int Seconds) {
    ExecuteScriptNow(QStringLiteral("startMonitor(intervalSeconds=%1)").arg(Seconds));
}

void TFrmConsole::StopMonitor() {
    ExecuteJS(QStringLiteral("stopMonitor();"), TRunMode::Direct);
}

void TFrmConsole::SendNotificationCenterDirect(TTypeHeader kind, const TResponseRecord* record) {
    FHeaderAtual = kind;
    if (FOnNotificationCenter)
        FOnNotificationCenter(kind, QString(), record);
    processPendingMessages();
}

void TFrmConsole::SleepProcessing(int ms) {
    ::SleepProcessing(m_clock, ms);
}

void TFrmConsole::processPendingMessages() {
    QCoreApplication::processEvents();
}

bool TFrmConsole::hasNotificationCenter() const {
    return bool(FOnNotificationCenter);
}

void TFrmConsole::callNotificationCenter(TTypeHeader kind, const QString& value,
                                         const TResponseRecord* record) {
    if (FOnNotificationCenter)
        FOnNotificationCenter(kind, value, record);
}

void TFrmConsole::OnErrorInternal(const QString& error, const QString& infoAdc) {
    if (FOnErrorInternal)
        FOnErrorInternal(error, infoAdc);
}

void TFrmConsole::raiseGetAllContactList(const TRetornoAllContacts& contacts) {
    if (FOwner)
        FOwner->raiseGetAllContactList(contacts);
}

void TFrmConsole::raiseGetInviteGroup(const QString& invite) {
    if (FOwner)
        FOwner->raiseGetInviteGroup(invite);
}

bool TFrmConsole::processGroupMessages() const {
    return FOwner && FOwner->processGroupMessages();
}

bool TFrmConsole::multiDevice() const {
    return FOwner && FOwner->multiDevice();
}

void TFrmConsole::WriteConsoleLog(const QString& text, const QString& label) {
    m_runtime.WriteConsoleLog(text, label);
}

void TFrmConsole::setTimerConnect(bool on) {
    FTimerConnect->setEnabled(on);
}

void TFrmConsole::setTimerMonitoring(bool on) {
    FTimerMonitoring->setEnabled(on);
}

// ---------------------------------------------------------------- QR code

void TFrmConsole::StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm) {
    FFormType = PQrCodeType;
    if (PQrCodeType == TFormQrCodeType::Ft_Http) {
        FrmQRCode->hide();
        SendNotificationCenterDirect(TTypeHeader::Th_ConnectingFt_HTTP);
        CaptureQrCodeWeb();
        if (PViewForm)
            show();
        return;
    }
    SleepProcessing(30);
    if (PQrCodeType == TFormQrCodeType::Ft_None && (FOwner == nullptr || !FOwner->hasGetQrCodeHandler()))
        throw ConsoleError(QStringLiteral("OnGetQrCode não foi definido"));
    SendNotificationCenterDirect(TTypeHeader::Th_ConnectingFt_Desktop);
    if (FrmQRCode && !FrmQRCode->isVisible())
        FrmQRCode->ShowForm(PQrCodeType);
}

void TFrmConsole::StopQrCode(TFormQrCodeType PQrCodeType) {
    if (FrmQRCode)
        FrmQRCode->hide();
    if (PQrCodeType == TFormQrCodeType::Ft_Http)
        DisConnect();
}

void TFrmConsole::CaptureQrCode() {
    ExecuteJS(captureScript("getQrCode"), TRunMode::Deferred);
}

void TFrmConsole::CaptureQrCodeWeb() {
    ExecuteJS(captureScript("getQrCodeWEB"), TRunMode::Deferred);
}

void TFrmConsole::hideQrWindow() {
    if (FrmQRCode)
        FrmQRCode->hide();
}

void TFrmConsole::ProcessQrCode(TQrCodeClass& record) {
    if (!FrmQRCode)
        return;
    if (record.FTags & (TQrCodeRet::TQR_Http | TQrCodeRet::TQR_Img)) {
        FrmQRCode->hide();
        return;
    }
    TResultQRCodeClass& result = record.FResult;
    if (!result.FAImageDif)
        return;
    try {
        // A picture that does not decode is no code to scan: keep the placeholder.
        if (!result.FAQrCodeSucess) {
            FrmQRCode->SetView(TFrmQRCode::TQrView::Timg_Animacao);
            return;
        }
        result.FInjectWorking = true;
        FrmQRCode->setQrCodeImage(result.FAQrCodeImage);
        FrmQRCode->SetView(TFrmQRCode::TQrView::Timg_QrCode);
        if (FOwner)
            FOwner->raiseGetQrCode(result);
    } catch (...) {
        if (FrmQRCode)
            FrmQRCode->SetView(TFrmQRCode::TQrView::Timg_Animacao);
    }
}

bool TFrmConsole::qrWindowShowing() const {
    return FrmQRCode && FrmQRCode->isVisible();
}

void TFrmConsole::showQrWindow(TFormQrCodeType type) {
    if (FrmQRCode)
        FrmQRCode->ShowForm(type);
}

void TFrmConsole::stopQrCapture() {
    if (FrmQRCode)
        FrmQRCode->TimerGetQrCode().stop();
}

void TFrmConsole::FrmQRCodeClosed() {
    if (FFormType == TFormQrCodeType::Ft_Desktop)
        StopWebBrowser();
}

// ---------------------------------------------------------------- shutdown chain

void TFrmConsole::postFinalize() {
    QCoreApplication::postEvent(this, new ConsoleEvent(CONSOLE_FINALIZE));
}

void TFrmConsole::postDestroyParent() {
    QCoreApplication::postEvent(this, new ConsoleEvent(CONSOLE_DESTROY_PARENT));
}

bool TFrmConsole::event(QEvent* e) {
    if (e->type() == CONSOLE_FINALIZE) {
        onFinalize();
        return true;
    }
    if (e->type() == CONSOLE_DESTROY_PARENT) {
        onDestroyParent();
        return true;
    }
    return QWidget::event(e);
}

void TFrmConsole::onFinalize() {
    const QPointer<TFrmConsole> self(this);
    FCanClose = false;
    SendNotificationCenterDirect(TTypeHeader::Th_Disconnecting);
    if (!self)
        return;
    ClearBrowserEvents();
    hide();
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
    close();
}

void TFrmConsole::onDestroyParent() {
    const QPointer<TFrmConsole> self(this);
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
                    self->close();
            },
            Qt::QueuedConnection);
    }
}

void TFrmConsole::closeEvent(QCloseEvent* e) {
    if (!FCanClose) {
        e->ignore();
        hide();
        return;
    }
    e->accept();
    announceDestroy();
    if (m_deleteOnClose)
        deleteLater();
}

void TFrmConsole::announceDestroy() {
    if (m_destroyAnnounced)
        return;
    m_destroyAnnounced = true;
    if (FrmQRCode)
        FrmQRCode->setPodeFechar(true);
    FTimerConnect->stop();
    FTimerMonitoring->stop();
    if (FOnNotificationCenter)
        FOnNotificationCenter(TTypeHeader::Th_Destroy, QString(), nullptr);
}

void TFrmConsole::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // Minimising hides the console instead.
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<TFrmConsole>(this)] {
                if (self) {
                    self->setWindowState(self->windowState() & ~Qt::WindowMinimized);
                    self->hide();
                }
            },
            Qt::QueuedConnection);
    }
}

void TFrmConsole::showEvent(QShowEvent* e) {
    m_lblCaption->setText(QStringLiteral("Componente WhatsEngine"));
    QWidget::showEvent(e);
}

// ---------------------------------------------------------------- the strip at the bottom

bool TFrmConsole::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Enter &&
        (watched == m_lblVersao || watched == m_imgLogoEngine || watched == m_imgBrasil)) {
        UpdateMemoryHint();
    } else if (watched == m_imgBrasil && e->type() == QEvent::MouseButtonRelease) {
        // A click is a release of the left button over the picture.
        const auto* mouse = static_cast<QMouseEvent*>(e);
        if (mouse->button() == Qt::LeftButton && m_imgBrasil->rect().contains(mouse->position().toPoint())) {
            RestartProgram();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

QString TFrmConsole::memoryHint(qint64 applicationBytes, qint64 totalBytes, qint64 availableBytes,
                                int loadPercent) {
    const auto mb = [](qint64 bytes) -> QString {
        return QString::number(bytes / kBytesPerMb) + QStringLiteral(" Mb");
    };
    // Lines end in LF: a hint breaks its lines there, where a CR would leave one long line.
    return QStringLiteral("Memória usada pela Aplicação: ") + mb(applicationBytes) + u'\n' +
           QStringLiteral("Memória total: ") + mb(totalBytes) + u'\n' +
           QStringLiteral("Memória física disponível: ") + mb(availableBytes) + u'\n' +
           QStringLiteral("Mémoria Carregada: ") + QString::number(loadPercent) + QStringLiteral(" %");
}

void TFrmConsole::UpdateMemoryHint() {
    const SystemMemory memory;
    const SystemMemory::Machine machine = memory.machine();
    m_lblVersao->setToolTip(memoryHint(memory.processTreeResident(QCoreApplication::applicationPid()),
                                       machine.totalBytes, machine.availableBytes, machine.loadPercent));
}

void TFrmConsole::RestartProgram() {
    const QString program = QCoreApplication::applicationFilePath();
    qCInfo(lcEngine) << "restarting" << program;
    if (!m_startProgram || !m_startProgram(program)) {
        qCWarning(lcEngine) << "cannot start" << program << "- the program keeps running";
        return;
    }
    if (m_quitApplication)
        m_quitApplication();
}

void TFrmConsole::setOpenExternally(std::function<void(const QUrl&)> open) {
    m_openExternally = std::move(open);
    if (m_page && m_openExternally)
        m_page->setOpenExternally(m_openExternally);
}
