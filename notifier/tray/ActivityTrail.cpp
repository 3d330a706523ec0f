/*
 * Turns what the user does into short lines for CrashLog::noteActivity. The filter sees events for
 * widgets only: a user window shown or hidden, a left click or Return, Enter or Space on a button,
 * or a menu item chosen. Each is named by its caption or title. No event is ever consumed.
 */
#include "notifier/tray/ActivityTrail.h"

#include "notifier/core/CrashLog.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

namespace {

// The accessible name wins, then a button's text, then the object name.
QString caption(const QWidget& widget) {
    if (!widget.accessibleName().isEmpty())
        return widget.accessibleName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    return widget.objectName();
}

QString windowName(const QWidget& window) {
    // A window with no title is named by its class.
    return window.windowTitle().isEmpty() ? QString::fromLatin1(window.metaObject()->className())
                                          : window.windowTitle();
}

// A window of its own that the user opens or closes: not a menu, list or tooltip that pops up.
bool isUserWindow(const QWidget& widget) {
    return widget.isWindow() && widget.windowType() != Qt::Popup && widget.windowType() != Qt::ToolTip;
}

// Only a left-button release, or Return, Enter or Space, counts as activation; a right click does
// not.
bool activates(const QEvent& event) {
    if (event.type() == QEvent::MouseButtonRelease)
        return static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton;
    if (event.type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent&>(event).key();
        return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    }
    return false;
}

} // namespace

ActivityTrail::ActivityTrail(QObject* parent)
    : QObject(parent) {}

bool ActivityTrail::eventFilter(QObject* watched, QEvent* event) {
    // Non-widget objects are skipped, since the cast below needs a widget.
    if (!watched->isWidgetType())
        return false;
    const auto& widget = static_cast<const QWidget&>(*watched);
    switch (event->type()) {
    case QEvent::Show:
        if (isUserWindow(widget))
            CrashLog::noteActivity(QStringLiteral("janela aberta: ") + windowName(widget));
        break;
    case QEvent::Hide:
        if (isUserWindow(widget))
            CrashLog::noteActivity(QStringLiteral("janela fechada: ") + windowName(widget));
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
        if (!activates(*event))
            break;
        if (const auto* menu = qobject_cast<const QMenu*>(&widget)) {
            // A click looks up the item under the pointer, and a key uses the highlighted one; a
            // separator or empty spot gives null.
            const QAction* action =
                event->type() == QEvent::MouseButtonRelease
                    ? menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint())
                    : menu->activeAction();
            if (action)
                CrashLog::noteActivity(QStringLiteral("menu: ") + action->text());
        } else if (qobject_cast<const QAbstractButton*>(&widget)) {
            CrashLog::noteActivity(QStringLiteral(u"botão: ") + caption(widget) + QStringLiteral(" em ") +
                                   windowName(*widget.window()));
        }
        break;
    default:
        break;
    }
    // Returns false so the event still reaches its widget.
    return false;
}
