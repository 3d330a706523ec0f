// A window holding a browser view, shown, hidden and shown again, on a display that gives OpenGL
// and on one that gives none.
#include "common/widgets/WebViewRendering.h"

#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// What the e-mail composer does with its editor: a dialog over a list window, opened, closed and
// opened again, the list hidden and shown between.
void showEditorTwice() {
    QWidget list;
    list.setWindowTitle(u"Aniversariantes"_qs);
    list.resize(400, 300);
    list.show();
    QDialog composer(&list);
    auto* layout = new QVBoxLayout(&composer);
    auto* editor = new QWebEngineView(&composer);
    layout->addWidget(editor);
    QSignalSpy loaded(editor, &QWebEngineView::loadFinished);
    editor->setHtml(u"<html><body contenteditable>Olá</body></html>"_qs);
    for (int round = 0; round < 2; ++round) {
        composer.show();
        QTest::qWait(300);
        composer.hide();
        list.hide();
        QTest::qWait(100);
        list.show();
    }
    composer.show();
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(20000));
    QTest::qWait(300);
    composer.grab(); // draws the view once more, as the screen does
}

} // namespace

// A display that gives no OpenGL context, in a process of its own made on it.
TEST(WebViewRendering, AnEditorWindowShowsOnADisplayWithoutOpenGL) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    EXPECT_EXIT(
        {
            const bool software = WebViewRendering::chooseForDisplay();
            showEditorTwice();
            std::_Exit(software ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    qunsetenv("QT_XCB_GL_INTEGRATION");
}

// This display gives OpenGL: the views keep it.
TEST(WebViewRendering, AnEditorWindowShowsOnADisplayWithOpenGL) {
    EXPECT_FALSE(WebViewRendering::chooseForDisplay());
    showEditorTwice();
}
