#pragma once

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <utility>

class DevToolsSession;

// The console's browser panel (CEFWindowParent1): draws the page from the browser's screencast
// frames, scaled to the panel, acknowledges each frame, and hands the person's clicks, wheel and
// keys to the page. It also keeps the page's viewport at the panel's size, divided by the zoom.
// Frames are asked for only while the panel is visible.
class ConsoleScreen : public QWidget {
    Q_OBJECT
public:
    explicit ConsoleScreen(QWidget* parent = nullptr);
    ~ConsoleScreen() override;

    // The page to show; none takes it away. The session outlives its attachment.
    void attach(DevToolsSession* page);
    void detach() { attach(nullptr); }
    bool attached() const { return m_page != nullptr; }

    // The browser shows the page in a window of its own (diagnosis): no frames here.
    void setOwnWindow(bool value);

    // The page's zoom: 1.0 is the default; 0.8 shows a fifth more of the page.
    void setZoomFactor(double factor);
    double zoomFactor() const { return m_zoom; }

    // The page's viewport in its own pixels, as last set.
    QSize viewport() const { return m_viewport; }
    // The last frame drawn, and how many frames have come since attach().
    const QImage& frame() const { return m_frame; }
    int framesReceived() const { return m_frames; }
    // A point of the panel in the page's pixels.
    QPointF toPage(QPointF panelPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void onFrame(const QJsonObject& params);
    void updateScreencast();
    void applyViewport();
    QSize panelSize() const;
    QRectF frameRect() const;
    void forward(const QList<std::pair<QString, QJsonObject>>& calls);

    DevToolsSession* m_page = nullptr;
    QList<int> m_subscriptions;
    bool m_casting = false;
    bool m_ownWindow = false;
    bool m_viewportPending = false;
    double m_zoom = 1.0;
    QSize m_viewport;
    QImage m_frame;
    QSizeF m_frameDevice; // the page's size in its own pixels when the frame was taken
    int m_frames = 0;
};
