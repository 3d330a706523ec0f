/*
 * Turns Qt input events into the browser's Input calls. mouse and wheel each give one
 * Input.dispatchMouseEvent at the page point given. key gives a down/up pair of
 * Input.dispatchKeyEvent: it looks first in a table of named keys, and otherwise builds the key
 * from the event's text or letter. The helpers translate Qt buttons and modifiers into the
 * protocol's names and bit masks. Nothing is kept between calls.
 */
#include "relay/browser/PageInput.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace PageInput {
namespace {

// Any other button, such as back or forward, is sent as "none".
QString buttonName(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return u"left"_qs;
    case Qt::RightButton:
        return u"right"_qs;
    case Qt::MiddleButton:
        return u"middle"_qs;
    default:
        return u"none"_qs;
    }
}

// Bits: left 1, right 2, middle 4. Holding left and middle gives 5.
int buttonsMask(Qt::MouseButtons buttons) {
    int mask = 0;
    if (buttons & Qt::LeftButton)
        mask |= 1;
    if (buttons & Qt::RightButton)
        mask |= 2;
    if (buttons & Qt::MiddleButton)
        mask |= 4;
    return mask;
}

// key and code are the protocol's names and windowsCode the virtual key code; text is the
// character the key types, or null when it types none.
struct NamedKey {
    Qt::Key qt;
    const char16_t* key;
    const char16_t* code;
    int windowsCode;
    const char16_t* text;
};

// The keys without a character of their own that a person uses on the page.
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Return, u"Enter", u"Enter", 13, u"\r"},
    {Qt::Key_Enter, u"Enter", u"NumpadEnter", 13, u"\r"},
    {Qt::Key_Backspace, u"Backspace", u"Backspace", 8, nullptr},
    {Qt::Key_Tab, u"Tab", u"Tab", 9, nullptr},
    {Qt::Key_Escape, u"Escape", u"Escape", 27, nullptr},
    {Qt::Key_Delete, u"Delete", u"Delete", 46, nullptr},
    {Qt::Key_Left, u"ArrowLeft", u"ArrowLeft", 37, nullptr},
    {Qt::Key_Up, u"ArrowUp", u"ArrowUp", 38, nullptr},
    {Qt::Key_Right, u"ArrowRight", u"ArrowRight", 39, nullptr},
    {Qt::Key_Down, u"ArrowDown", u"ArrowDown", 40, nullptr},
    {Qt::Key_Home, u"Home", u"Home", 36, nullptr},
    {Qt::Key_End, u"End", u"End", 35, nullptr},
    {Qt::Key_PageUp, u"PageUp", u"PageUp", 33, nullptr},
    {Qt::Key_PageDown, u"PageDown", u"PageDown", 34, nullptr},
};

// Lone modifier keys are dropped; their state travels in the modifiers field of other events.
bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

} // namespace

// Example: Ctrl+Shift gives 2|8 = 10.
int modifiers(Qt::KeyboardModifiers mods) {
    int bits = 0;
    if (mods & Qt::AltModifier)
        bits |= 1;
    if (mods & Qt::ControlModifier)
        bits |= 2;
    if (mods & Qt::MetaModifier)
        bits |= 4;
    if (mods & Qt::ShiftModifier)
        bits |= 8;
    return bits;
}

QList<Call> mouse(const QMouseEvent& event, QPointF pagePoint) {
    QString type;
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    // A double click is sent as a further press with clickCount 2.
    case QEvent::MouseButtonDblClick:
        type = u"mousePressed"_qs;
        break;
    case QEvent::MouseButtonRelease:
        type = u"mouseReleased"_qs;
        break;
    case QEvent::MouseMove:
        type = u"mouseMoved"_qs;
        break;
    default:
        return {};
    }
    // Moves carry button "none" and clickCount 0, while buttons still reports what is held, so a
    // drag reaches the page.
    const bool click = event.type() != QEvent::MouseMove;
    QJsonObject params{{u"type"_qs, type},
                       {u"x"_qs, pagePoint.x()},
                       {u"y"_qs, pagePoint.y()},
                       {u"modifiers"_qs, modifiers(event.modifiers())},
                       {u"button"_qs, click ? buttonName(event.button()) : u"none"_qs},
                       {u"buttons"_qs, buttonsMask(event.buttons())},
                       {u"clickCount"_qs, click ? (event.type() == QEvent::MouseButtonDblClick ? 2 : 1) : 0}};
    return {{u"Input.dispatchMouseEvent"_qs, params}};
}

QList<Call> wheel(const QWheelEvent& event, QPointF pagePoint) {
    // Qt counts a notch as 120 away from the user (up); the page scrolls down for a positive delta.
    const QPoint pixels = event.pixelDelta().isNull() ? event.angleDelta() : event.pixelDelta();
    QJsonObject params{{u"type"_qs, u"mouseWheel"_qs}, {u"x"_qs, pagePoint.x()},
                       {u"y"_qs, pagePoint.y()},       {u"modifiers"_qs, modifiers(event.modifiers())},
                       {u"deltaX"_qs, -pixels.x()},    {u"deltaY"_qs, -pixels.y()}};
    return {{u"Input.dispatchMouseEvent"_qs, params}};
}

QList<Call> key(const QKeyEvent& event) {
    if (isModifierKey(event.key()))
        return {};
    const int mods = modifiers(event.modifiers());
    const auto call = [mods](const QString& type, QJsonObject params) {
        params.insert(u"type"_qs, type);
        params.insert(u"modifiers"_qs, mods);
        return Call{u"Input.dispatchKeyEvent"_qs, params};
    };
    for (const NamedKey& named : kNamedKeys) {
        if (event.key() != named.qt)
            continue;
        QJsonObject params{{u"key"_qs, QString::fromUtf16(named.key)},
                           {u"code"_qs, QString::fromUtf16(named.code)},
                           {u"windowsVirtualKeyCode"_qs, named.windowsCode}};
        QJsonObject down = params;
        if (named.text)
            down.insert(u"text"_qs, QString::fromUtf16(named.text));
        // A key that types a character, such as Enter, sends keyDown with its text; the others
        // send rawKeyDown without text, so the page inserts nothing. Key up never carries text.
        return {call(named.text ? u"keyDown"_qs : u"rawKeyDown"_qs, down), call(u"keyUp"_qs, params)};
    }
    const QString text = event.text();
    // Shortcuts (Ctrl+A, Ctrl+C...) reach the page as keys without text.
    const bool typed = !text.isEmpty() && text.at(0).isPrint() && !(event.modifiers() & Qt::ControlModifier);
    // Qt's codes for letters equal their uppercase ASCII codes, such as 65 for A, which are also
    // the Windows virtual key codes.
    const int upper = event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z ? event.key() : 0;
    // For an untyped letter, adding 32 gives the lowercase letter. Example: Ctrl+C gives key "c",
    // windowsVirtualKeyCode 67 and rawKeyDown without text. Other untyped keys use their Qt code
    // as the character.
    QJsonObject params{{u"key"_qs, typed ? text : QString(QChar(upper ? upper + 32 : event.key()))}};
    if (upper)
        params.insert(u"windowsVirtualKeyCode"_qs, upper);
    QJsonObject down = params;
    if (typed)
        down.insert(u"text"_qs, text);
    return {call(typed ? u"keyDown"_qs : u"rawKeyDown"_qs, down), call(u"keyUp"_qs, params)};
}

} // namespace PageInput
