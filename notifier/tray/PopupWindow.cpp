#include "notifier/tray/PopupWindow.h"

#include "notifier/core/CoreLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

namespace {

const QColor BackgroundColour(255, 255, 191);

// Narrow sans faces stand in where Tahoma is missing: a wider face would push the message past
// the two lines that its label has room for.
QFont tahoma(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({u"Tahoma"_qs, u"Arial"_qs, u"Liberation Sans"_qs, u"DejaVu Sans Condensed"_qs});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The message font at its usual 13 pixels, smaller only as far as needed for a long text (a
// document name, say) to keep its last line, the call to click, inside the label.
QFont fittingFont(const QString& text, const QSize& box) {
    for (int pixels = 13; pixels > 9; --pixels) {
        const QFont font = tahoma(pixels, false);
        const QRect needed =
            QFontMetrics(font).boundingRect(QRect(QPoint(), box), Qt::AlignCenter | Qt::TextWordWrap, text);
        if (needed.height() <= box.height())
            return font;
    }
    return tahoma(9, false);
}

// A faint blurred shadow under the text keeps it readable on every background tint.
void addSoftShadow(QLabel& label) {
    auto* shadow = new QGraphicsDropShadowEffect(&label);
    shadow->setBlurRadius(4);
    shadow->setOffset(1, 1);
    shadow->setColor(QColor(0, 0, 0, 70));
    label.setGraphicsEffect(shadow);
}

// The senders write a lone carriage return where the text should break; CR LF counts once.
QString withLineBreaks(QString text) {
    text.replace(u"\r\n"_qs, u"\n"_qs);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool isLeftRelease(QEvent* event, const QWidget& widget) {
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Like a button: releasing outside the picture after pressing on it is not a click.
    return mouse->button() == Qt::LeftButton && widget.rect().contains(mouse->position().toPoint());
}

} // namespace

PopupWindow::PopupWindow(Clock& clock, const QString& titulo, const QString& mensagem, FormTarget form,
                         bool notificacao, const QString& complemento, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_titulo(titulo)
    , m_mensagem(mensagem)
    , m_form(form)
    , m_notificacao(notificacao)
    , m_complemento(complemento)
    , m_closeTimer(clock, LifetimeMs, this) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(250, 72);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, BackgroundColour);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* background = new QLabel(this);
    background->setGeometry(0, 0, 250, 72);
    const QPixmap picture(backgroundResource(complemento));
    if (picture.isNull())
        qCWarning(lcCore) << "background picture missing:" << backgroundResource(complemento);
    background->setPixmap(picture);

    auto* title = new QLabel(this);
    title->setGeometry(64, 3, 158, 20);
    title->setFont(tahoma(12, true));
    title->setTextFormat(Qt::PlainText);
    title->setText(titulo);
    addSoftShadow(*title);

    m_message = new QLabel(this);
    m_message->setGeometry(8, 29, 230, 38);
    m_message->setFont(fittingFont(withLineBreaks(mensagem), m_message->size()));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setCursor(Qt::PointingHandCursor);
    m_message->setText(withLineBreaks(mensagem));
    addSoftShadow(*m_message);
    m_message->installEventFilter(this);

    m_close = new QLabel(this);
    m_close->setGeometry(226, 6, 17, 17);
    m_close->setPixmap(QPixmap(u":/pictures/fechar.png"_qs));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->installEventFilter(this);

    connect(&m_closeTimer, &Timer::timeout, this, [this] {
        m_closeTimer.stop();
        close();
    });
}

QString PopupWindow::backgroundResource(const QString& complemento) {
    if (complemento == u"verde"_qs)
        return u":/pictures/popup_verde.png"_qs;
    if (complemento == u"vermelho"_qs)
        return u":/pictures/popup_vermelho.png"_qs;
    if (complemento == u"locacao"_qs)
        return u":/pictures/popup_locacao.png"_qs;
    return u":/pictures/popup_padrao.png"_qs;
}

void PopupWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_closeTimer.start();
}

bool PopupWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_message) {
        switch (event->type()) {
        case QEvent::Enter:
            // The user is reading: keep the pop-up until the pointer leaves.
            m_closeTimer.stop();
            break;
        case QEvent::Leave:
            m_closeTimer.stop();
            m_closeTimer.start();
            break;
        default:
            if (isLeftRelease(event, *m_message)) {
                messageClicked();
                return true;
            }
            break;
        }
    } else if (watched == m_close && isLeftRelease(event, *m_close)) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PopupWindow::messageClicked() {
    if (!m_notificacao)
        return;
    // Close first: the action may open a modal window, and the pop-up must not linger above it.
    const FormTarget target = m_form;
    close();
    emit activated(target);
}

QPoint popupPosition(const QRect& screenGeometry, const QRect& availableGeometry, const QSize& popupSize,
                     int& taskbarHeight) {
    taskbarHeight = qMax(0, screenGeometry.bottom() - availableGeometry.bottom());
    const int top = screenGeometry.y() + screenGeometry.height() - popupSize.height() - taskbarHeight;
    const int left = screenGeometry.x() + screenGeometry.width() - popupSize.width();
    return {left, top};
}

void placeAndShowPopup(PopupWindow& popup, int& taskbarHeight) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        popup.move(
            popupPosition(screen->geometry(), screen->availableGeometry(), popup.size(), taskbarHeight));
    else
        taskbarHeight = 0;
    // A modal window blocks every window shown after it but its own transient ones: the pop-up
    // could be neither clicked nor held open. As a transient it takes input; it is not owned by the
    // modal window and outlives it.
    if (QWindow* modal = QGuiApplication::modalWindow()) {
        popup.winId();
        popup.windowHandle()->setTransientParent(modal);
    }
    popup.show();
    popup.repaint();
    QCoreApplication::processEvents();
}
