/*
 * Tests the crash log. Each death test forks a child that installs the handler on a log path,
 * notes an activity and dies of a fatal signal. The parent then checks that an existing log gained
 * exactly one CRLF-terminated line with the time, the signal and the last activity, and that a
 * missing log is never created. The last test puts ActivityTrail on the whole application as an
 * event filter. It checks that showing and hiding a dialog, clicking a button and choosing a menu
 * item each replace the activity that CrashLog reports.
 */
#include "TempInstall.h"
#include "notifier/core/CrashLog.h"
#include "notifier/tray/ActivityTrail.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

// Dies of the given signal and never returns. SIGABRT goes through std::abort, and the others are
// raised directly. The _Exit(0) runs only if a raised signal comes back; the zero exit status then
// fails KilledBySignal instead of letting the child run on into the test body.
[[noreturn]] void crashWith(int signalNumber) {
    if (signalNumber == SIGABRT)
        std::abort();
    std::raise(signalNumber);
    std::_Exit(0);
}

} // namespace

// The program dies of the signal as before, and the log that exists holds one line saying when,
// of what, and what the user did last.
TEST(CrashLog, AFatalSignalLeavesALineInTheLog) {
    // The "fast" style forks and runs the statement in the child without re-executing the test
    // binary, so the child shares this process's state up to the fork.
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        int signalNumber;
        const char* says;
    };
    for (const Case& c : {Case{SIGSEGV, "sinal 11 (SIGSEGV)"}, Case{SIGABRT, "sinal 6 (SIGABRT)"},
                          Case{SIGFPE, "sinal 8 (SIGFPE)"}}) {
        SCOPED_TRACE(c.says);
        TempInstall install;
        // The existing line ends in CRLF, so the crash line must be appended as the second line
        // rather than replacing the file.
        install.writeFile(u"log.txt"_qs, "020 enviar arquivo do whats desabilitado nas configuracoes \r\n");
        const QString logPath = install.path(u"log.txt"_qs);
        // The last argument is a regular expression matched against the child's stderr, so the
        // handler must also print its message there.
        EXPECT_EXIT(
            {
                CrashLog::install(logPath);
                CrashLog::noteActivity(u"menu: Aniversariantes"_qs);
                crashWith(c.signalNumber);
            },
            ::testing::KilledBySignal(c.signalNumber), "erro fatal");

        const QList<QByteArray> lines = install.readFile(u"log.txt"_qs).split('\n');
        ASSERT_EQ(lines.size(), 3); // the line that was there, the crash's, and the empty rest
        const QByteArray line = lines[1];
        // Splitting on '\n' leaves the '\r', so this checks that the crash line uses the same CRLF
        // ending as the line before it.
        EXPECT_TRUE(line.endsWith('\r'));
        EXPECT_TRUE(line.contains(c.says)) << line.toStdString();
        EXPECT_TRUE(line.contains("\xFAltima atividade: menu: Aniversariantes (")) << line.toStdString();
        // It starts with the day and time of the crash.
        const QDateTime at =
            QDateTime::fromString(QString::fromLatin1(line.left(19)), u"dd/MM/yyyy HH:mm:ss"_qs);
        ASSERT_TRUE(at.isValid()) << line.toStdString();
        // Allows up to a minute between the crash in the child and this check, so a slow machine
        // does not fail it.
        EXPECT_LE(std::abs(at.secsTo(QDateTime::currentDateTime())), 60);
    }
}

// With no log file at the path, the handler only writes to stderr. The parentheses in the expected
// pattern are escaped because it is a regex.
TEST(CrashLog, WithoutALogFileNoneIsCreated) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempInstall install;
    const QString logPath = install.path(u"log.txt"_qs);
    EXPECT_EXIT(
        {
            CrashLog::install(logPath);
            crashWith(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "erro fatal: sinal 11 \\(SIGSEGV\\)");
    EXPECT_FALSE(QFile::exists(logPath));
}

// What the windows note: a window shown and hidden, a button pressed, a menu item chosen.
TEST(CrashLog, TheWindowsNoteWhatTheUserDoes) {
    // The activities noted in the death tests happened only in forked children, so this process
    // has none yet. lineFor builds the crash line without a crash.
    EXPECT_TRUE(CrashLog::lineFor(SIGSEGV).endsWith("\xFAltima atividade: nenhuma"));
    ActivityTrail trail;
    qApp->installEventFilter(&trail);

    QDialog dialog;
    dialog.setWindowTitle(u"Envio de Email"_qs);
    auto* button = new QPushButton(u"Enviar Email"_qs, &dialog);
    // The accessible name matches the text, so the expectation holds whichever of the two the
    // trail reads.
    button->setAccessibleName(u"Enviar Email"_qs);
    dialog.show();
    EXPECT_EQ(CrashLog::activity(), u"janela aberta: Envio de Email"_qs);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(CrashLog::activity(), u"botão: Enviar Email em Envio de Email"_qs);
    EXPECT_TRUE(CrashLog::lineFor(SIGSEGV).contains(
        "\xFAltima atividade: bot\xE3o: Enviar Email em Envio de Email ("));
    dialog.hide();
    EXPECT_EQ(CrashLog::activity(), u"janela fechada: Envio de Email"_qs);

    QMenu menu;
    QAction* aniversariantes = menu.addAction(u"Aniversariantes"_qs);
    // The click must land on a menu that is mapped on screen, hence the wait for exposure before
    // clicking the item's centre.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(aniversariantes).center());
    EXPECT_EQ(CrashLog::activity(), u"menu: Aniversariantes"_qs);
    // Removing the filter keeps later tests in this process from recording activity into CrashLog.
    qApp->removeEventFilter(&trail);
}
