#pragma once

#include "common/platform/Timer.h"
#include "notifier/core/FormTarget.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class Clock;
class QLabel;

// The small announcement that sits above the taskbar in the bottom-right corner. It closes itself
// after 12 s unless the pointer rests on its text, and a click on the text asks the main window to
// open what the announcement is about. Several may be open at once; each owns its own timer and
// deletes itself when closed.
class PopupWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int LifetimeMs = 12000;

    PopupWindow(Clock& clock, const QString& titulo, const QString& mensagem, FormTarget form,
                bool notificacao, const QString& complemento, QWidget* parent = nullptr);

    const QString& titulo() const { return m_titulo; }
    const QString& mensagem() const { return m_mensagem; }
    FormTarget form() const { return m_form; }
    bool notificacao() const { return m_notificacao; }
    const QString& complemento() const { return m_complemento; }

    // Resource path of the background picture for a `complemento` (exact, case-sensitive match).
    static QString backgroundResource(const QString& complemento);

    // For tests: the close timer and the two clickable parts.
    Timer& closeTimer() { return m_closeTimer; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* closePicture() const { return m_close; }

signals:
    // The user clicked the text of an actionable pop-up; it has already closed itself.
    void activated(FormTarget form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void messageClicked();

    QString m_titulo;
    QString m_mensagem;
    FormTarget m_form;
    bool m_notificacao;
    QString m_complemento;
    Timer m_closeTimer;
    QLabel* m_message = nullptr;
    QLabel* m_close = nullptr;
};

// Where a pop-up goes: flush with the right edge of the screen and on top of a bottom taskbar.
// `taskbarHeight` receives the height of that taskbar (0 when there is none).
QPoint popupPosition(const QRect& screenGeometry, const QRect& availableGeometry, const QSize& popupSize,
                     int& taskbarHeight);

// Moves the pop-up into place on the primary screen and puts it on the screen before returning;
// it takes clicks and the pointer even while a modal window is open.
// Pending events run here, so the pop-up may already be closed (and deleted) on return: callers
// that keep it must hold it through a QPointer.
void placeAndShowPopup(PopupWindow& popup, int& taskbarHeight);
