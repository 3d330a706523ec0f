/*
 * MessageBoxPrompt shows Prompt texts in a QMessageBox. A lone CR or a CR LF becomes a line break,
 * and Prompt icons map to QMessageBox icons. A question starts on its preselected answer. The last
 * checks show the real modal box and answer it with Enter from a timer.
 */
#include "common/widgets/MessageBoxPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Three lines are joined by lone CRs, which the box must turn into two line breaks.
const QString kQuestion = QStringLiteral(
    u"WhatsApp não está configurado!\rPara conectar é necessário configurar.\rDeseja fazer isto agora?");

// Presses Enter on the box once it is on the screen; with QORVA_SHOTS naming a folder, first saves
// the screen there as `shot`.png (run under xvfb-run for a picture of the real box).
void pressEnterOnTheBox(const QString& shot) {
    // A zero timer fires only once the modal loop of ask is running, so the active modal widget is
    // the box.
    QTimer::singleShot(0, [shot] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        const QString shots = qEnvironmentVariable("QORVA_SHOTS");
        if (!shots.isEmpty()) {
            // This gives the box time to paint before the screen is grabbed.
            QTest::qWait(200);
            QDir().mkpath(shots);
            box->screen()->grabWindow(0).save(shots + u'/' + shot + u".png");
        }
        QTest::keyClick(box, Qt::Key_Return);
    });
}

} // namespace

TEST(MessageBoxPrompt, ACarriageReturnBreaksTheLine) {
    const auto box = MessageBoxPrompt::messageBox(
        Prompt::Icon::Warning, u"ATENÇÃO"_qs, u"Existe(m) celular(es) inválido(s)!\rNão será enviado."_qs);
    EXPECT_EQ(box->text(), u"Existe(m) celular(es) inválido(s)!\nNão será enviado.");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowTitle(), u"ATENÇÃO");
    // CR LF counts as a single break, and text that looks like markup is kept as it is.
    EXPECT_EQ(MessageBoxPrompt::messageBox(Prompt::Icon::Error, u"t"_qs, u"a\r\nb\rc<b>"_qs)->text(),
              u"a\nb\nc<b>");
    EXPECT_EQ(MessageBoxPrompt::messageBox(Prompt::Icon::Error, u"t"_qs, u"x"_qs)->icon(),
              QMessageBox::Critical);
}

TEST(MessageBoxPrompt, AQuestionShowsItsIconAndStartsOnItsPreselectedAnswer) {
    const auto warning =
        MessageBoxPrompt::questionBox(u"Atenção!"_qs, kQuestion, Prompt::Icon::Warning, Prompt::Answer::No);
    EXPECT_EQ(warning->icon(), QMessageBox::Warning);
    EXPECT_EQ(warning->defaultButton(), warning->button(QMessageBox::No));
    EXPECT_EQ(warning->text().count(u'\n'), 2);
    EXPECT_FALSE(warning->text().contains(u'\r'));

    const auto plain = MessageBoxPrompt::questionBox(u"Parlomat"_qs, u"Confirme"_qs, Prompt::Icon::Question,
                                                     Prompt::Answer::Yes);
    EXPECT_EQ(plain->icon(), QMessageBox::Question);
    EXPECT_EQ(plain->defaultButton(), plain->button(QMessageBox::Yes));

    // On the screen, Enter takes the preselected answer.
    MessageBoxPrompt prompt;
    pressEnterOnTheBox(u"pergunta_whatsapp"_qs);
    // Enter takes the preselected No, so ask returns false.
    EXPECT_FALSE(prompt.ask(u"Atenção!"_qs, kQuestion, Prompt::Icon::Warning, Prompt::Answer::No));
    pressEnterOnTheBox(u"pergunta_padrao"_qs);
    // Called through the Prompt base with only a title and a text, Enter gives true, so the
    // defaults preselect Yes.
    EXPECT_TRUE(static_cast<Prompt&>(prompt).ask(u"Parlomat"_qs, u"Confirme LogOut do Parlomat"_qs));
}
