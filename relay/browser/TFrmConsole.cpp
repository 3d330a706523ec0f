/*
 * Builds the console window: a main panel holding the page view, a hidden strip with a logo,
 * caption, version label and flag picture, and a child QR dialog, and then creates the
 * ConsoleSession that drives them. The session calls back through the ConsoleSurface methods, most
 * of which forward to the screen widget or the QR dialog, while the dialog's close and timer
 * callbacks go to the session. Pointing at the strip's labels rebuilds the memory tooltip from
 * SystemMemory, and a left click on the flag restarts the program. Closing defers to the session's
 * CanClose, and minimising is turned into hiding.
 */
#include "relay/browser/TFrmConsole.h"

#include "common/platform/ShellStart.h"
#include "common/platform/Timer.h"
#include "common/text/RelayCopyName.h"
#include "relay/browser/ConsoleScreen.h"
#include "relay/browser/SystemMemory.h"
#include "relay/engine/EngineLog.h"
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
#include <QWindowStateChangeEvent>

namespace {
constexpr int kConnectingWidth = 1000;
constexpr int kConnectingHeight = 605;

constexpr qint64 kBytesPerMb = 1048576;
constexpr int kPictureHeight = 18;

// Paints a picture of `size` logical pixels, sharp on the screen's pixel ratio.
QPixmap paintPicture(QSize size, const std::function<void(QPainter&)>& draw) {
    // The ratio is never below 1 and falls back to 1 when no QGuiApplication exists; at 2.0 an 18
    // by 18 picture is backed by 36 by 36 device pixels but is still laid out as 18 by 18.
    const qreal ratio = qMax<qreal>(1.0, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before anything is
    // painted; otherwise the corners around a round mark would show leftover pixels.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return picture;
}

// The engine's mark: a speech bubble over a blue disc, the console's way into the page.
QPixmap engineLogo() {
    // Every coordinate below is a fraction of h, so the mark scales with kPictureHeight; with h =
    // 18 the bubble is 10.8 by 7.2 pixels, starting at (3.6, 4.32).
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
        // The bubble and its tail are united into one path, so the white fill has no seam where
        // they overlap.
        p.drawPath(bubble.united(tail));
        p.setBrush(QColor(0x23, 0x4E, 0x8C));
        // The three dots are spaced 0.16 h apart, with centres at 0.34 h, 0.50 h and 0.66 h, and
        // are filled in the disc colour so they read as holes in the bubble.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(h * (0.34 + 0.16 * i), h * 0.44), h * 0.055, h * 0.055);
    });
}

// The Brazilian flag: the yellow rhombus on green and the blue globe with its white band.
QPixmap brazilFlag() {
    constexpr int h = kPictureHeight;
    // This is integer division: with h = 18, w = 180 / 7 = 25.
    constexpr int w = h * 10 / 7;
    return paintPicture(QSize(w, h), [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x00, 0x9C, 0x3B));
        p.drawRect(QRectF(0, 0, w, h));
        const qreal inset = h * 0.1;
        p.setBrush(QColor(0xFF, 0xDF, 0x00));
        // Each corner of the rhombus sits on a midline of the picture, inset h * 0.1 from its
        // edge, which is 1.8 pixels at h = 18.
        p.drawPolygon(QPolygonF({QPointF(w / 2.0, inset), QPointF(w - inset, h / 2.0),
                                 QPointF(w / 2.0, h - inset), QPointF(inset, h / 2.0)}));
        // The globe is a circle of diameter h / 2, centred in the picture.
        const QRectF globe(w / 2.0 - h * 0.25, h / 2.0 - h * 0.25, h * 0.5, h * 0.5);
        p.setBrush(QColor(0x00, 0x27, 0x76));
        p.drawEllipse(globe);
        // save and restore limit the clip and the white pen to the band alone.
        p.save();
        QPainterPath clip;
        clip.addEllipse(globe);
        p.setClipPath(clip);
        p.setPen(QPen(Qt::white, h * 0.06));
        p.setBrush(Qt::NoBrush);
        // The band is an arc of a larger ellipse, clipped to the globe; Qt angles are in
        // sixteenths of a degree, so it spans 35 to 145 degrees.
        p.drawArc(QRectF(globe.left() - h * 0.3, globe.top() + h * 0.12, globe.width() + h * 0.6, h * 0.9),
                  35 * 16, 110 * 16);
        p.restore();
    });
}
} // namespace

TFrmConsole::TFrmConsole(Clock& clock, TCEFConfig& runtime, Prompt& prompt, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(relayName());
    resize(885, 519);
    // The window is centred on the primary screen's available area, and this is skipped when there
    // is no primary screen.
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
    m_screen = new ConsoleScreen(m_pnlGeral);
    geralLayout->addWidget(m_screen);
    m_screen->setVisible(true);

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
    // The strip starts hidden.
    m_pnlTop->hide();
    // The window filters these three labels' events, so entering any of them refreshes the memory
    // hint and a click on the flag restarts the program (see eventFilter).
    for (QLabel* pointed : {m_lblVersao, m_imgLogoEngine, m_imgBrasil})
        pointed->installEventFilter(this);

    // These are the defaults that RestartProgram uses; setStartProgram and setQuitApplication
    // replace them.
    m_startProgram = [](const QString& program) { return startDetachedProgram(program); };
    m_quitApplication = [] { QCoreApplication::quit(); };

    // The dialog is created before m_session, yet its callbacks dereference m_session, so they
    // must not fire before the constructor has finished.
    FrmQRCode = new TFrmQRCode(clock, prompt, this);
    FrmQRCode->setCLoseForm([this] { m_session->FrmQRCodeClosed(); });
    FrmQRCode->setOnCaptureTick([this] { m_session->captureTick(); });
    FrmQRCode->hide();

    // The session is created last and given *this, so every widget already exists when it calls
    // back through ConsoleSurface.
    m_session = std::make_unique<ConsoleSession>(clock, runtime, *this);
}

TFrmConsole::~TFrmConsole() {
    // The end is announced while the window is whole; the session then takes its browser away.
    m_session->announceDestroy();
    // The session is destroyed here, right after the announcement and before ~QWidget deletes any
    // child widget.
    m_session.reset();
}

// ---------------------------------------------------------------- the session's surface

void TFrmConsole::hideTopPanel() {
    if (m_pnlTop)
        m_pnlTop->hide();
}

QObject* TFrmConsole::attachPage(DevToolsSession& page, bool ownWindow) {
    // The own-window flag is set before attach, so attaching already sees it.
    m_screen->setOwnWindow(ownWindow);
    m_screen->attach(&page);
    // The screen widget is handed back as the page's view object, and pageView returns the same
    // widget.
    return m_screen;
}

void TFrmConsole::detachPage() {
    m_screen->detach();
}

QObject* TFrmConsole::pageView() const {
    return m_screen;
}

void TFrmConsole::setPageZoom(double factor) {
    m_screen->setZoomFactor(factor);
}

void TFrmConsole::showConnecting() {
    // While connecting, the window is fixed at 1000 by 605; showLoggedIn lifts both limits and
    // resizes to that same size, so the user can resize it afterwards.
    setFixedSize(kConnectingWidth, kConnectingHeight);
    m_pnlGeral->setEnabled(true);
}

void TFrmConsole::showLoggedIn() {
    m_pnlGeral->setEnabled(true);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(kConnectingWidth, kConnectingHeight);
}

bool TFrmConsole::qrWindowShowing() const {
    // FrmQRCode is a QPointer, so this is false once the dialog is deleted; the other QR methods'
    // null checks rely on the same pointer.
    return FrmQRCode && FrmQRCode->isVisible();
}

void TFrmConsole::showQrWindow(TFormQrCodeType type) {
    if (FrmQRCode)
        FrmQRCode->ShowForm(type);
}

void TFrmConsole::hideQrWindow() {
    if (FrmQRCode)
        FrmQRCode->hide();
}

void TFrmConsole::startQrCapture() {
    // Each timeout of this timer reaches the session's captureTick through the callback set in the
    // constructor.
    if (FrmQRCode)
        FrmQRCode->TimerGetQrCode().start();
}

void TFrmConsole::stopQrCapture() {
    if (FrmQRCode)
        FrmQRCode->TimerGetQrCode().stop();
}

void TFrmConsole::showQrCode(const QImage& image) {
    if (!FrmQRCode)
        return;
    // The image is stored before SetView because SetView sizes the window to it.
    FrmQRCode->setQrCodeImage(image);
    FrmQRCode->SetView(TFrmQRCode::TQrView::Timg_QrCode);
}

void TFrmConsole::showQrPlaceholder() {
    if (FrmQRCode)
        FrmQRCode->SetView(TFrmQRCode::TQrView::Timg_Animacao);
}

void TFrmConsole::releaseQrWindow() {
    // Once this is set, the dialog's close button hides the dialog without asking through Prompt.
    if (FrmQRCode)
        FrmQRCode->setPodeFechar(true);
}

// ---------------------------------------------------------------- the window

void TFrmConsole::closeEvent(QCloseEvent* e) {
    // While the session cannot close yet, the close is refused but the window still hides, and the
    // shutdown chain goes on without it showing.
    if (!m_session->CanClose()) {
        e->ignore();
        hide();
        return;
    }
    e->accept();
    // The end is announced before any deleteLater, while the window is still whole.
    m_session->announceDestroy();
    // The engine's factory clears m_deleteOnClose, so a console owned by the engine outlives its
    // close.
    if (m_deleteOnClose)
        deleteLater();
}

void TFrmConsole::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The base handler runs first, so windowState() already holds the new state here.
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // Minimising hides the console instead.
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<TFrmConsole>(this)] {
                // The restore and hide are queued rather than done inside the state-change event,
                // and the QPointer skips them if the window has been deleted in the meantime.
                if (self) {
                    // The minimised flag is cleared before hiding, so a later show brings the
                    // window back in its normal state.
                    self->setWindowState(self->windowState() & ~Qt::WindowMinimized);
                    self->hide();
                }
            },
            Qt::QueuedConnection);
    }
}

void TFrmConsole::showEvent(QShowEvent* e) {
    // The caption text is set again on every show.
    m_lblCaption->setText(QStringLiteral("Componente WhatsEngine"));
    QWidget::showEvent(e);
}

// ---------------------------------------------------------------- the strip at the bottom

bool TFrmConsole::eventFilter(QObject* watched, QEvent* e) {
    // Entering any of the three labels rebuilds lbl_Versao's tooltip; the event is then passed on
    // to the base handler, not consumed.
    if (e->type() == QEvent::Enter &&
        (watched == m_lblVersao || watched == m_imgLogoEngine || watched == m_imgBrasil)) {
        UpdateMemoryHint();
    } else if (watched == m_imgBrasil && e->type() == QEvent::MouseButtonRelease) {
        // A click is a release of the left button over the picture.
        const auto* mouse = static_cast<QMouseEvent*>(e);
        // The release position is in the label's own coordinates, so moving off the picture before
        // letting go cancels the restart.
        if (mouse->button() == Qt::LeftButton && m_imgBrasil->rect().contains(mouse->position().toPoint())) {
            RestartProgram();
            // A handled click is consumed so it goes no further.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

QString TFrmConsole::memoryHint(qint64 applicationBytes, qint64 totalBytes, qint64 availableBytes,
                                int loadPercent) {
    // Integer division truncates: 1,610,612,736 bytes gives 1536 Mb, and 1,048,575 bytes gives 0
    // Mb.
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
    // A fresh SystemMemory on the default root is built on each hover, so the figures are current;
    // a read that fails shows zeros.
    const SystemMemory memory;
    const SystemMemory::Machine machine = memory.machine();
    // The application figure covers this process and every process descended from it, which takes
    // in the browser's helpers.
    m_lblVersao->setToolTip(memoryHint(memory.processTreeResident(QCoreApplication::applicationPid()),
                                       machine.totalBytes, machine.availableBytes, machine.loadPercent));
}

void TFrmConsole::RestartProgram() {
    const QString program = QCoreApplication::applicationFilePath();
    qCInfo(lcEngine) << "restarting" << program;
    // Without a start action, or when the start fails, this instance keeps running.
    if (!m_startProgram || !m_startProgram(program)) {
        qCWarning(lcEngine) << "cannot start" << program << "- the program keeps running";
        return;
    }
    // Quitting happens only after the new instance has started.
    if (m_quitApplication)
        m_quitApplication();
}
