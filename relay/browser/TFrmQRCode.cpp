/*
 * A dialog that shows either a drawn placeholder or the current QR image, and runs a capture timer
 * whose ticks go to m_onCaptureTick. ShowForm arms one immediate tick through showStep, which then
 * moves the timer to a two-second interval; FShow limits showStep to one run per ShowForm, even
 * though showEvent calls it as well. For the desktop type, hiding stops the timer, while for the
 * other types the dialog stays hidden as the timer runs. Closing asks through Prompt unless
 * setPodeFechar allowed it, and the close event is never accepted.
 */
#include "relay/browser/TFrmQRCode.h"

#include "common/platform/Prompt.h"
#include "common/platform/Timer.h"
#include "relay/engine/EngineLog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>

namespace {
constexpr int kFirstIntervalMs = 300;
constexpr int kIntervalMs = 2000;
constexpr int kClientWidth = 311;
constexpr int kClientHeight = 304;
constexpr int kCodeMargin = 10;
constexpr int kPlaceholderMargin = 5;
} // namespace

TFrmQRCode::TFrmQRCode(Clock& clock, Prompt& prompt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
    , m_prompt(prompt)
    , FTimerGetQrCode(std::make_unique<Timer>(clock, kFirstIntervalMs)) {
    resize(kClientWidth, kClientHeight);
    Timg_QrCode = new QLabel(this);
    Timg_QrCode->setObjectName(QStringLiteral("Timg_QrCode"));
    Timg_QrCode->setAlignment(Qt::AlignCenter);
    Timg_Animacao = new QLabel(this);
    Timg_Animacao->setObjectName(QStringLiteral("Timg_Animacao"));
    Timg_Animacao->setAlignment(Qt::AlignCenter);
    // The placeholder is drawn once, here, and kept in the label.
    Timg_Animacao->setPixmap(QPixmap::fromImage(placeholderImage()));
    Timg_Animacao->setGeometry(kPlaceholderMargin, kPlaceholderMargin, kClientWidth - 2 * kPlaceholderMargin,
                               kClientHeight - 2 * kPlaceholderMargin);
    Timg_Animacao->hide();
    Timg_QrCode->show();

    connect(FTimerGetQrCode.get(), &Timer::timeout, this, [this] {
        if (m_onCaptureTick)
            m_onCaptureTick();
    });
    hide();
    // The dialog starts hidden with the placeholder on view; SetView sets the title and the window
    // size from it.
    SetView(TQrView::Timg_Animacao);
    if (auto* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFrmQRCode::~TFrmQRCode() {
    // The timer is stopped and disconnected first, so a late tick cannot reach the callback while
    // the dialog is being torn down.
    FTimerGetQrCode->stop();
    FTimerGetQrCode->disconnect(this);
}

QImage TFrmQRCode::placeholderImage() {
    // A phone with a dotted frame where the code will appear: our own drawing, no stored image.
    QImage image(kClientWidth - 2 * kPlaceholderMargin, kClientHeight - 2 * kPlaceholderMargin,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(image.width() * 0.2, image.height() * 0.1, image.width() * 0.6, image.height() * 0.6);
    painter.setPen(QPen(QColor(0x25, 0xD3, 0x66), 3, Qt::DashLine));
    painter.drawRoundedRect(frame, 8, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
    // The frame is split into ninths, and each square is two ninths wide, placed at steps of 2.5
    // ninths; the (row + col) % 2 test draws five of the nine squares, the four corners and the
    // centre.
    const qreal cell = frame.width() / 9;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            if ((row + col) % 2 == 0)
                painter.drawRect(QRectF(frame.left() + cell * (1 + 2.5 * col),
                                        frame.top() + cell * (1 + 2.5 * row), cell * 2, cell * 2));
    painter.setPen(QColor(0x80, 0x80, 0x80));
    QFont font = painter.font();
    font.setPointSize(11);
    painter.setFont(font);
    painter.drawText(QRectF(0, frame.bottom() + 10, image.width(), 40), Qt::AlignCenter,
                     QStringLiteral("Carregando QR Code..."));
    return image;
}

void TFrmQRCode::ShowForm(TFormQrCodeType PFormQrCodeType) {
    FFormQrCodeType = PFormQrCodeType;
    // Clearing FShow lets the next showStep run again.
    FShow = false;
    FTimerGetQrCode->setInterval(kFirstIntervalMs);
    if (PFormQrCodeType == TFormQrCodeType::Ft_Desktop) {
        // An already visible dialog gets no new showEvent, so showStep is called directly.
        if (isVisible())
            showStep();
        else
            show(); // runs the show step
    } else {
        // The other types keep the dialog hidden and capture in the background.
        hide();
        showStep();
    }
}

void TFrmQRCode::showStep() {
    if (FShow)
        return;
    FShow = true;
    // The first tick comes at once, and later ticks come every 2000 ms.
    if (m_onCaptureTick)
        m_onCaptureTick();
    FTimerGetQrCode->setInterval(kIntervalMs);
    FTimerGetQrCode->start();
}

void TFrmQRCode::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    showStep();
}

void TFrmQRCode::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Only the desktop form ties the timer to the dialog being visible.
    if (FFormQrCodeType == TFormQrCodeType::Ft_Desktop)
        FTimerGetQrCode->stop();
}

void TFrmQRCode::setQrCodeImage(const QImage& image) {
    m_qrImage = image;
    Timg_QrCode->setPixmap(QPixmap::fromImage(image));
}

bool TFrmQRCode::qrCodeVisible() const {
    // isHidden is used rather than isVisible, so this reflects SetView's choice even while the
    // dialog itself is hidden.
    return !Timg_QrCode->isHidden();
}

QImage TFrmQRCode::qrCodeImage() const {
    return m_qrImage;
}

void TFrmQRCode::SetView(TQrView PImage) {
    const bool placeholder = PImage == TQrView::Timg_Animacao;
    Timg_Animacao->setVisible(placeholder);
    Timg_QrCode->setVisible(!placeholder);
    if (!Timg_QrCode->isHidden()) {
        setWindowTitle(QStringLiteral("Aponte seu celular agora!"));
    } else {
        setWindowTitle(QStringLiteral("Carregando QR Code..."));
        // Switching to the placeholder drops the stored image, so a later SetView(Timg_QrCode)
        // with no new image falls back to the default size.
        m_qrImage = QImage();
        Timg_QrCode->clear();
    }
    // The window wraps the picture on view, with the margins around it.
    QSize content = placeholder ? Timg_Animacao->pixmap().size() : m_qrImage.size();
    const int margin = placeholder ? kPlaceholderMargin : kCodeMargin;
    // With no picture the full client area is used: a code margin of 10 gives 291 by 284 content
    // inside a 311 by 304 window.
    if (content.isEmpty())
        content = QSize(kClientWidth - 2 * margin, kClientHeight - 2 * margin);
    QLabel* shown = placeholder ? Timg_Animacao : Timg_QrCode;
    shown->setGeometry(margin, margin, content.width(), content.height());
    resize(content.width() + 2 * margin, content.height() + 2 * margin);
}

void TFrmQRCode::closeEvent(QCloseEvent* event) {
    if (!FPodeFechar) {
        // If the user declines, the timer and the dialog are left as they were.
        if (m_prompt.ask(windowTitle(), QStringLiteral("Cancelar entrada ao Servidor de serviço?"))) {
            FTimerGetQrCode->stop();
            hide();
            if (FCLoseForm)
                FCLoseForm();
        }
        event->ignore();
        return;
    }
    FTimerGetQrCode->stop();
    hide();
    // Even a granted close only hides: the window is freed with its console.
    event->ignore();
}

// QDialog::reject would hide the dialog with no prompt, so calling close() routes Escape through
// closeEvent and its FPodeFechar check.
void TFrmQRCode::reject() {
    // Escape goes the same way as the close button.
    close();
}
