// What a person does on the console's picture of the page, as the browser's input calls.
#include "relay/browser/PageInput.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

QString types(const QList<PageInput::Call>& calls) {
    QStringList out;
    for (const auto& [method, params] : calls)
        out << params.value(u"type").toString();
    return out.join(u' ');
}

} // namespace

TEST(PageInput, KeysBecomeKeyDownWithTheirTextAndKeyUp) {
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        QString expectedTypes;
        QString key_;
        QString typed; // the text the page receives, empty for none
        int windowsCode;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, u"a"_qs, u"keyDown keyUp"_qs, u"a"_qs, u"a"_qs, 65},
        {Qt::Key_A, Qt::ShiftModifier, u"A"_qs, u"keyDown keyUp"_qs, u"A"_qs, u"A"_qs, 65},
        {Qt::Key_Ccedilla, Qt::NoModifier, u"ç"_qs, u"keyDown keyUp"_qs, u"ç"_qs, u"ç"_qs, 0},
        {Qt::Key_Return, Qt::NoModifier, u"\r"_qs, u"keyDown keyUp"_qs, u"Enter"_qs, u"\r"_qs, 13},
        {Qt::Key_Backspace, Qt::NoModifier, u"\b"_qs, u"rawKeyDown keyUp"_qs, u"Backspace"_qs, {}, 8},
        {Qt::Key_Left, Qt::NoModifier, {}, u"rawKeyDown keyUp"_qs, u"ArrowLeft"_qs, {}, 37},
        // A shortcut types nothing; the page sees the key with its modifier.
        {Qt::Key_A, Qt::ControlModifier, u"\x01"_qs, u"rawKeyDown keyUp"_qs, u"a"_qs, {}, 65},
        {Qt::Key_Shift, Qt::ShiftModifier, {}, {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedTypes.toStdString() + " " + c.key_.toStdString());
        const QKeyEvent event(QEvent::KeyPress, c.key, c.mods, c.text);
        const QList<PageInput::Call> calls = PageInput::key(event);
        EXPECT_EQ(types(calls), c.expectedTypes);
        if (calls.isEmpty())
            continue;
        const QJsonObject down = calls.first().second;
        EXPECT_EQ(calls.first().first, u"Input.dispatchKeyEvent"_qs);
        EXPECT_EQ(down.value(u"key").toString(), c.key_);
        EXPECT_EQ(down.value(u"text").toString(), c.typed);
        EXPECT_EQ(down.value(u"windowsVirtualKeyCode").toInt(), c.windowsCode);
        EXPECT_EQ(down.value(u"modifiers").toInt(), PageInput::modifiers(c.mods));
        EXPECT_FALSE(calls.last().second.contains(u"text"));
    }
    EXPECT_EQ(
        PageInput::modifiers(Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier),
        15);
}

TEST(PageInput, ClicksAndTheWheelLandWhereTheyPointOnThePage) {
    const QPointF page(412.5, 80);
    const QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton,
                            Qt::RightButton, Qt::ShiftModifier);
    const QJsonObject pressed = PageInput::mouse(press, page).value(0).second;
    EXPECT_EQ(pressed.value(u"type").toString(), u"mousePressed"_qs);
    EXPECT_EQ(pressed.value(u"button").toString(), u"right"_qs);
    EXPECT_EQ(pressed.value(u"x").toDouble(), 412.5);
    EXPECT_EQ(pressed.value(u"y").toDouble(), 80);
    EXPECT_EQ(pressed.value(u"clickCount").toInt(), 1);
    EXPECT_EQ(pressed.value(u"modifiers").toInt(), 8);

    const QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier);
    EXPECT_EQ(PageInput::mouse(move, page).value(0).second.value(u"button").toString(), u"none"_qs);
    const QMouseEvent enter(QEvent::Enter, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton,
                            Qt::NoModifier);
    EXPECT_TRUE(PageInput::mouse(enter, page).isEmpty());

    // One notch towards the person scrolls the page down.
    const QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, -120), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false);
    const QJsonObject scrolled = PageInput::wheel(wheel, page).value(0).second;
    EXPECT_EQ(scrolled.value(u"type").toString(), u"mouseWheel"_qs);
    EXPECT_GT(scrolled.value(u"deltaY").toDouble(), 0);
    EXPECT_EQ(scrolled.value(u"x").toDouble(), 412.5);
}
