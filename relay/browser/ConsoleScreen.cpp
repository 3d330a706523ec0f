/*
 * Shows a DevTools page inside a widget and sends the widget's input back to it. attach subscribes
 * to Page.screencastFrame, and onFrame acknowledges, decodes and stores each frame before
 * paintEvent draws it centred and scaled. applyViewport keeps the page's emulated size at the
 * panel size divided by the zoom. updateScreencast starts or stops the cast, and the show, hide
 * and resize events call these two. Mouse, wheel and key events go through PageInput and
 * forward(), and toPage maps their positions into page pixels.
 */
#include "relay/browser/ConsoleScreen.h"

#include "relay/browser/PageInput.h"
#include "relay/browser/SystemMemory.h"
#include "relay/devtools/DevToolsConnection.h"
#include "relay/devtools/DevToolsSession.h"
#include "relay/engine/EngineLog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {
// The panel's size before the window has laid it out: the console's connecting size.
constexpr QSize kUnlaidPanel(1000, 604);
// The JPEG quality passed to Page.startScreencast.
constexpr int kFrameQuality = 80;
} // namespace

ConsoleScreen::ConsoleScreen(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("CEFWindowParent1"));
    setAccessibleName(QStringLiteral("WhatsApp Web"));
    setFocusPolicy(Qt::StrongFocus);
    // With tracking on, moves with no button pressed reach mouseMoveEvent and are sent to the page
    // as hover.
    setMouseTracking(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    // paintEvent fills the whole rect itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ConsoleScreen::~ConsoleScreen() {
    detach();
}

void ConsoleScreen::attach(DevToolsSession* page) {
    // Attaching the same page again keeps its subscriptions and its running cast.
    if (page == m_page)
        return;
    // The old page loses its frame subscription and its cast before the switch, so its frames
    // never reach onFrame for the new page.
    if (m_page) {
        for (const int token : std::as_const(m_subscriptions))
            m_page->off(token);
        if (m_casting)
            m_page->call(u"Page.stopScreencast"_qs);
    }
    m_subscriptions.clear();
    m_casting = false;
    m_page = page;
    m_frames = 0;
    m_frame = QImage();
    // A cleared viewport makes applyViewport always send the metrics to the new page.
    m_viewport = QSize();
    if (m_page) {
        m_subscriptions << m_page->on(
            u"Page.screencastFrame"_qs, [this](const QJsonObject& params) { onFrame(params); }, this);
        applyViewport();
        updateScreencast();
    }
    update();
}

void ConsoleScreen::setOwnWindow(bool value) {
    m_ownWindow = value;
    updateScreencast();
    update();
}

void ConsoleScreen::setZoomFactor(double factor) {
    // A zoom of zero or below falls back to 1.0, so applyViewport never divides by zero.
    m_zoom = factor > 0 ? factor : 1.0;
    applyViewport();
}

QSize ConsoleScreen::panelSize() const {
    // A hidden window has not laid its panel out yet.
    return testAttribute(Qt::WA_WState_Visible) || testAttribute(Qt::WA_Resized) ? size() : kUnlaidPanel;
}

void ConsoleScreen::applyViewport() {
    // Clearing the flag here turns a resize callback already queued into a no-op.
    m_viewportPending = false;
    if (!m_page || m_ownWindow)
        return;
    // For example, a 1000x604 panel at zoom 0.8 gives a 1250x755 viewport. The panel is taken as
    // at least 100x100.
    const QSize panel = panelSize().expandedTo(QSize(100, 100));
    const QSize viewport(int(std::lround(panel.width() / m_zoom)), int(std::lround(panel.height() / m_zoom)));
    if (viewport == m_viewport)
        return;
    m_viewport = viewport;
    // The zoom as the browser's own zoom does it: the page lays out on more of its pixels, each
    // drawn smaller, and says so in its devicePixelRatio.
    m_page->call(u"Emulation.setDeviceMetricsOverride"_qs, QJsonObject{{u"width"_qs, viewport.width()},
                                                                       {u"height"_qs, viewport.height()},
                                                                       {u"deviceScaleFactor"_qs, m_zoom},
                                                                       {u"mobile"_qs, false}});
    // m_casting is cleared first so updateScreencast does not return early and starts again with
    // the new maxWidth and maxHeight.
    if (m_casting) {
        // The frames' size follows the panel.
        m_page->call(u"Page.stopScreencast"_qs);
        m_casting = false;
        updateScreencast();
    }
}

void ConsoleScreen::updateScreencast() {
    if (!m_page)
        return;
    // Calls go out only when the wanted state differs from m_casting, so starts and stops stay
    // paired.
    const bool wanted = isVisible() && !m_ownWindow;
    if (wanted == m_casting)
        return;
    m_casting = wanted;
    if (!wanted) {
        m_page->call(u"Page.stopScreencast"_qs);
        return;
    }
    const QSize panel = panelSize();
    m_page->call(u"Page.startScreencast"_qs, QJsonObject{{u"format"_qs, u"jpeg"_qs},
                                                         {u"quality"_qs, kFrameQuality},
                                                         {u"maxWidth"_qs, panel.width()},
                                                         {u"maxHeight"_qs, panel.height()},
                                                         {u"everyNthFrame"_qs, 1}});
}

void ConsoleScreen::onFrame(const QJsonObject& params) {
    if (!m_page)
        return;
    // The browser sends the next frame only once this one is acknowledged.
    m_page->call(u"Page.screencastFrameAck"_qs, QJsonObject{{u"sessionId"_qs, params.value(u"sessionId")}});
    const QImage image =
        QImage::fromData(QByteArray::fromBase64(params.value(u"data").toString().toLatin1()));
    // The frame was already acknowledged, so a bad one does not halt the stream.
    if (image.isNull()) {
        qCWarning(lcEngine) << "a screencast frame that does not decode";
        return;
    }
    const QJsonObject metadata = params.value(u"metadata").toObject();
    // The device size is kept for toPage, since the frame may be smaller than the page.
    m_frameDevice =
        QSizeF(metadata.value(u"deviceWidth").toDouble(), metadata.value(u"deviceHeight").toDouble());
    m_frame = image;
    ++m_frames;
    update();
}

QRectF ConsoleScreen::frameRect() const {
    if (m_frame.isNull())
        return rect();
    // A 1000x500 frame in an 800x600 panel is drawn 800x400 at y=100.
    QSizeF drawn = QSizeF(m_frame.size()).scaled(size(), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
}

QPointF ConsoleScreen::toPage(QPointF panelPoint) const {
    const QRectF drawn = frameRect();
    QSizeF page = m_frameDevice;
    // Without frame metadata the page size falls back to the viewport, and then to the widget
    // size.
    if (page.isEmpty())
        page = m_viewport.isEmpty() ? QSizeF(size()) : QSizeF(m_viewport);
    if (drawn.isEmpty())
        return {};
    // In that 800x400 rect with a 1250x625 page, the panel point (400,300) maps to (625,312.5).
    return QPointF((panelPoint.x() - drawn.left()) * page.width() / drawn.width(),
                   (panelPoint.y() - drawn.top()) * page.height() / drawn.height());
}

void ConsoleScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // While the page has its own window, a notice is drawn and any stored frame is ignored.
    if (m_ownWindow) {
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("A página está na janela do próprio navegador."));
        return;
    }
    if (m_frame.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(frameRect(), m_frame);
}

void ConsoleScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A window being resized sends many sizes: the page follows the last one.
    if (m_viewportPending || !m_page)
        return;
    // The flag lets only one queued apply stand per burst of resizes, and the QPointer skips it if
    // the widget is gone by then.
    m_viewportPending = true;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<ConsoleScreen>(this)] {
            if (self && self->m_viewportPending)
                self->applyViewport();
        },
        Qt::QueuedConnection);
}

void ConsoleScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The viewport is set before the cast starts, so the first frames already have the panel's
    // size.
    applyViewport();
    updateScreencast();
}

void ConsoleScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateScreencast();
    // A console that is not shown keeps no picture of the page: the relay spends its day hidden.
    m_frame = QImage();
    SystemMemory::releaseFreeHeap();
}

void ConsoleScreen::forward(const QList<std::pair<QString, QJsonObject>>& calls) {
    // Input is dropped while no page is attached or the page is in its own window.
    if (!m_page || m_ownWindow)
        return;
    for (const auto& [method, params] : calls)
        m_page->call(method, params);
}

void ConsoleScreen::mousePressEvent(QMouseEvent* event) {
    // Taking focus on a press lets the following keys reach keyPressEvent.
    setFocus(Qt::MouseFocusReason);
    forward(PageInput::mouse(*event, toPage(event->position())));
}

void ConsoleScreen::mouseReleaseEvent(QMouseEvent* event) {
    forward(PageInput::mouse(*event, toPage(event->position())));
}

void ConsoleScreen::mouseDoubleClickEvent(QMouseEvent* event) {
    forward(PageInput::mouse(*event, toPage(event->position())));
}

void ConsoleScreen::mouseMoveEvent(QMouseEvent* event) {
    forward(PageInput::mouse(*event, toPage(event->position())));
}

void ConsoleScreen::wheelEvent(QWheelEvent* event) {
    forward(PageInput::wheel(*event, toPage(event->position())));
    // Accepting the event keeps the wheel from also scrolling a parent widget.
    event->accept();
}

void ConsoleScreen::keyPressEvent(QKeyEvent* event) {
    forward(PageInput::key(*event));
    event->accept();
}

void ConsoleScreen::keyReleaseEvent(QKeyEvent* event) {
    // The press sent the whole key.
    event->accept();
}

bool ConsoleScreen::focusNextPrevChild(bool) {
    // Tab belongs to the page.
    return false;
}
