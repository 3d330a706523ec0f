#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>

#include <utility>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

// What a person does on the console's picture of the page, as the browser's input calls
// (Input.dispatchMouseEvent, Input.dispatchKeyEvent): method and parameters. Positions are already
// in the page's own pixels. No window needed: tests build the events themselves.
namespace PageInput {

using Call = std::pair<QString, QJsonObject>;

// The protocol's modifier bits: Alt 1, Ctrl 2, Meta 4, Shift 8.
int modifiers(Qt::KeyboardModifiers mods);

// A press, release or move; none for other events.
QList<Call> mouse(const QMouseEvent& event, QPointF pagePoint);
QList<Call> wheel(const QWheelEvent& event, QPointF pagePoint);
// A key press (key down, the character it types, key up) or nothing for a key the page needs
// not hear (a lone modifier).
QList<Call> key(const QKeyEvent& event);

} // namespace PageInput
