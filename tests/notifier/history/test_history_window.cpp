/*
 * Exercises the sent-message history window and the paths that open it, end to end, against log
 * lines written into a temporary install. A manual clock and a scripted prompt put time and
 * dialogs under the test's control. Each test opens TfrmHistorico directly, or through
 * HistoryWindows, the customer lists or the tray. It then waits for the worker read to finish and
 * checks rows, filters, titles and status texts. The fixture's logs give three messages and two
 * unreadable lines in every test, so later counts build on those.
 */
#include "EventLoopWait.h"
#include "HistoryLines.h"
#include "ListContextIn.h"
#include "ManualClock.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include "common/process/ProcessTable.h"
#include "common/text/RelayCopyName.h"
#include "notifier/historywindow/HistoryWindows.h"
#include "notifier/historywindow/TfrmHistorico.h"
#include "notifier/lists/CustomerListWindows.h"
#include "notifier/lists/TfrmContasReceber.h"
#include "notifier/lists/TfrmNiverCliente.h"
#include "notifier/tray/TfrmPrincipal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace History;
using namespace HistoryLines;

namespace {

// Letter file name and full WhatsApp number shared by the letter line and the relay line, so that
// the fixture's letter and its relay report join into one message.
const QString kFile = QStringLiteral("ANIVER1187654321.ini");
const QString kNumber = QStringLiteral("5511987654321");

// SetUp fills the station and relay logs before each test; loaded and cell are the waits and reads
// every test uses.
class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A letter from the CAIXA1-ana log and the relay's sent line for the same file and number
        // join into one WhatsApp message; with the e-mail and SMS lines of the day before, the
        // logs hold three messages.
        write(install.folder(), u"CAIXA1-ana"_qs, letter(u"2026-12-13 08:00:00"_qs, kFile, u"1187654321"_qs));
        write(install.folder(), u"relay-LOJA"_qs,
              relay(u"2026-12-13 08:00:06"_qs, eventoEnviado, kNumber, kFile, u"m1"_qs));
        write(install.folder(), u"CAIXA1-ana"_qs,
              direct(u"2026-12-12 08:00:00"_qs, canalEmail, eventoNaoEnviado, u"ana@x.com"_qs,
                     u"550 recusado"_qs));
        write(install.folder(), u"CAIXA1-ana"_qs,
              direct(u"2026-12-12 09:00:00"_qs, canalSms, eventoEnviado, u"5521912345678"_qs));
        // Two lines that hold no record are appended to the relay file of the same day after its
        // valid line; the window must count them as unreadable and go on reading.
        QFile file(filePath(install.folder(), u"relay-LOJA"_qs, QDate(2026, 12, 13)));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("{broken\n[]\n");
    }

    // Polls for up to ten seconds and returns false on timeout; callers assert on it before
    // reading any row.
    bool loaded(TfrmHistorico& window) {
        return waitUntil([&] { return !window.loading(); }, 10000);
    }

    // Reads through rows(), the view's rows, so the filters and sort set on the window are
    // reflected in what it returns.
    QString cell(TfrmHistorico& window, int row, int column) {
        return window.rows().index(row, column).data().toString();
    }

    TempInstall install;
    // The clock stands at 09:00 on the day of the fixture's newest line, so "Hoje" keeps only that
    // day's message, and advancing it is what drives the refresh timer.
    ManualClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 0))};
    ScriptedPrompt prompt;
};

} // namespace

TEST_F(HistoryWindowTest, ReadsOnAWorkerWhileSayingSoAndCountsTheLinesItCouldNotRead) {
    TfrmHistorico window(install.folder(), clock, prompt);
    // An empty customer filters nothing: every message in the logs is listed.
    window.openFor({});
    EXPECT_TRUE(window.isVisible());
    // Right after openFor returns, the status still reads "Carregando…", so the read runs off the
    // GUI thread and has not finished.
    EXPECT_EQ(window.situacaoLeitura()->text(), u"Carregando…");
    ASSERT_TRUE(loaded(window));
    // Four valid lines make three rows, because the letter and its relay line are one message.
    EXPECT_EQ(window.rows().rowCount(), 3);
    EXPECT_EQ(window.situacaoLeitura()->text(), u"3 mensagens");
    EXPECT_EQ(window.ilegiveis()->text(), u"2 linhas ilegíveis ignoradas");
    EXPECT_EQ(cell(window, 0, SentMessagesModel::Situacao), u"Enviado");
    EXPECT_EQ(window.windowTitle(), u"Histórico de envios");

    // Every control carries its caption for assistive tools.
    EXPECT_EQ(window.canal()->accessibleName(), u"Canal");
    EXPECT_EQ(window.periodo()->accessibleName(), u"Período");
    EXPECT_EQ(window.somenteProblemas()->accessibleName(), u"Somente problemas");
    EXPECT_EQ(window.busca()->accessibleName(), u"Buscar");
    EXPECT_EQ(window.exportar()->accessibleName(), u"Exportar");

    // Filters act on the loaded rows at once, with no new read: only one line has the E-mail
    // channel.
    window.canal()->setCurrentIndex(window.canal()->findText(u"E-mail"_qs));
    EXPECT_EQ(window.rows().rowCount(), 1);
    window.canal()->setCurrentIndex(0);
    // With the channel back to all, "only problems" keeps the refused e-mail, whose state text
    // carries its reason after "Não enviado: ".
    window.somenteProblemas()->setChecked(true);
    EXPECT_EQ(cell(window, 0, SentMessagesModel::Situacao), u"Não enviado: 550 recusado");
    window.somenteProblemas()->setChecked(false);
    // "Hoje" is judged by the manual clock, not the system time, so one row remains.
    window.periodo()->setCurrentIndex(window.periodo()->findText(u"Hoje"_qs));
    EXPECT_EQ(window.rows().rowCount(), 1);
    window.periodo()->setCurrentIndex(window.periodo()->findText(u"Todos"_qs));
    // The search narrows the rows key by key to a single match; it is cleared afterwards so the
    // sort sees all three.
    QTest::keyClicks(window.busca(), u"98765"_qs);
    EXPECT_EQ(window.rows().rowCount(), 1);
    window.busca()->clear();

    // The header sorts by any column.
    window.grid()->sortByColumn(SentMessagesModel::Canal, Qt::AscendingOrder);
    EXPECT_EQ(cell(window, 0, SentMessagesModel::Canal), u"E-mail");
}

TEST_F(HistoryWindowTest, NewLinesShowWithinFiveSecondsWhileOpenAndNothingIsReadOnceClosed) {
    TfrmHistorico window(install.folder(), clock, prompt);
    // The phone carries punctuation and the address is upper case, yet both still match the
    // WhatsApp message and the lower-case e-mail line. The SMS to another area code is left out,
    // which gives two rows; the title gains the customer name.
    window.openFor({u"ANA"_qs, {u"(11) 98765-4321"_qs}, u"ANA@X.COM"_qs});
    ASSERT_TRUE(loaded(window));
    EXPECT_EQ(window.windowTitle(), u"Histórico de envios - ANA");
    ASSERT_EQ(window.rows().rowCount(), 2);

    // A read acknowledgement with no file name, tied to the earlier message only by its id m1.
    write(install.folder(), u"relay-LOJA"_qs,
          relay(u"2026-12-13 08:30:00"_qs, eventoLido, kNumber, {}, u"m1"_qs));
    // One SMS to the customer's number without country code and one to an unrelated number; only
    // the first may add a row.
    write(install.folder(), u"CAIXA1-ana"_qs,
          direct(u"2026-12-13 09:00:00"_qs, canalSms, eventoEnviado, u"11987654321"_qs));
    write(install.folder(), u"CAIXA1-ana"_qs,
          direct(u"2026-12-13 09:00:00"_qs, canalSms, eventoEnviado, u"5531999999999"_qs));
    // Five seconds on the manual clock fire the refresh, which reads the new lines on top of the
    // loaded ones and takes the count from two to three.
    clock.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return window.rows().rowCount() == 3; }, 10000));
    // Rows run newest first, so the new SMS is row 0 and the WhatsApp message, now read at 08:30,
    // is row 1.
    EXPECT_TRUE(
        waitUntil([&] { return cell(window, 1, SentMessagesModel::Situacao) == u"Lido às 08:30"; }, 10000));

    // Closing stops the polling timer and drops the loaded messages, so a closed window reads
    // nothing more.
    window.close();
    EXPECT_FALSE(window.refreshTimer().isActive());
    EXPECT_EQ(window.model().rowCount(), 0);
}

TEST_F(HistoryWindowTest, ExportWritesTheRowsShown) {
    TfrmHistorico window(install.folder(), clock, prompt);
    window.openFor({});
    ASSERT_TRUE(loaded(window));
    // Only the SMS row is shown, and export writes just the shown rows.
    window.canal()->setCurrentIndex(window.canal()->findText(u"SMS"_qs));
    const QString path = install.path(u"saida.csv"_qs);
    // The chooser replaces the file dialog and returns the path straight away.
    window.setExportFileChooser([&](QWidget*) { return path; });
    window.exportar()->click();
    // Expected bytes: a UTF-8 byte-order mark, a semicolon-separated header, CR LF line ends, the
    // time as day/month/year hours:minutes, and 5521912345678 shown as (21) 91234-5678, without
    // the country code.
    EXPECT_EQ(install.readFile(u"saida.csv"_qs),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral(u"Data/hora;Canal;Cliente;Destino;Assunto;Situação;"
                                                          u"Estação/usuário\r\n"
                                                          u"12/12/2026 09:00;SMS;ANA SOUZA;(21) 91234-5678;"
                                                          u"Feliz aniversário;Enviado;CAIXA1/ana\r\n")
                                               .toUtf8());

    // A path inside folders that do not exist makes the write fail; the failure shows once through
    // the prompt and is not thrown.
    window.setExportFileChooser([&](QWidget*) { return install.path(u"nao/existe/saida.csv"_qs); });
    window.exportRows();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown.first().text.startsWith(u"Não foi possível gravar"));
}

TEST_F(HistoryWindowTest, APopupOpensTheHistoryOnItsMessage) {
    HistoryWindows windows(install.folder(), clock, prompt);
    // The popup names its message by the customer's number, the relay id m1 and the letter file.
    windows.openMessage({{{}, {kNumber}, {}}, u"m1"_qs, kFile});
    TfrmHistorico* window = windows.window();
    ASSERT_TRUE(window && loaded(*window));
    // The row is selected only after the load ends, so the selection is awaited on its own.
    ASSERT_TRUE(waitUntil([&] { return window->grid()->currentIndex().isValid(); }, 5000));
    // The shown destination is the letter's 1187654321 formatted as (11) 8765-4321, not the
    // relay's full number.
    EXPECT_EQ(window->grid()->currentIndex().siblingAtColumn(SentMessagesModel::Destino).data().toString(),
              u"(11) 8765-4321");
}

TEST_F(HistoryWindowTest, TheListsOpenTheHistoryOfARowByItsButtonAndItsMenu) {
    // The first line is the list header; each customer row holds name, birth date, three phone
    // fields (the third is empty here) and e-mail.
    install.writeFile(
        u"Aniversariantes.txt"_qs,
        ansiLines({u"13/12/2026|LOJA X"_qs, u"ANA LIMA|13/12/1990|(11) 98765-4321|1133334444||ana@x.com"_qs,
                   u"JOSÉ SÁ|20/12/1985|011 97777-6666|||jose@x.com"_qs, QString()}));
    // A receivables row with the customer's phone as its last field.
    install.writeFile(
        u"ContasaReceb.txt"_qs,
        ansiLines({u"13/12/2026|LOJA X"_qs,
                   u"12/12/2026|MARIA SOUZA|100,00|BOLETO|123|456|BANCO A|3|(11) 98765-4321"_qs, QString()}));
    QStringList carta;
    QList<HistoryCustomer> opened;
    TfrmNiverCliente birthdays(listContextIn(install, carta, clock, prompt));
    // A recorder takes the place of the opener, so the test sees which customer each action passes
    // and no window opens.
    birthdays.setHistoryOpener([&](const HistoryCustomer& c) { opened << c; });
    birthdays.openList();
    EXPECT_EQ(birthdays.btnHistorico()->accessibleName(), u"Histórico de envios");

    // Choosing row 1 makes the button report the second customer, not the first.
    birthdays.grid()->setCurrentIndex(birthdays.grid()->model()->index(1, 1));
    birthdays.btnHistorico()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].nome, u"JOSÉ SÁ");
    EXPECT_EQ(opened[0].email, u"jose@x.com");

    // The menu acts on the row it was opened on.
    const QRect first = birthdays.grid()->visualRect(birthdays.grid()->model()->index(0, 1));
    // Sending the context-menu event runs the menu's own event loop; this queued close ends that
    // loop so sendEvent can return.
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, first.center(),
                           birthdays.grid()->viewport()->mapToGlobal(first.center()));
    QCoreApplication::sendEvent(birthdays.grid()->viewport(), &menu);
    // Triggered after the menu closed, the action still acts on row 0, where the menu was opened,
    // while the current row stays 1.
    birthdays.historico()->trigger();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].nome, u"ANA LIMA");
    // Phones from the birthday list are reduced to digits, kept in field order, with the empty
    // third field passed as an empty string.
    EXPECT_EQ(opened[1].telefones, (QStringList{u"11987654321"_qs, u"1133334444"_qs, QString()}));

    TfrmContasReceber receivables(listContextIn(install, carta, clock, prompt));
    receivables.setHistoryOpener([&](const HistoryCustomer& c) { opened << c; });
    receivables.openList();
    // No row is chosen here, and the button still reports the list's only customer.
    receivables.btnHistorico()->click();
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[2].nome, u"MARIA SOUZA");
    // The receivables phone is passed as written, punctuation included, unlike the birthday list's
    // digit-only phones.
    EXPECT_EQ(opened[2].telefones, QStringList{u"(11) 98765-4321"_qs});
}

// The program's own wiring: the tray menu and the birthday list open the one history window, which
// shows every state from the lines both programs write.
TEST_F(HistoryWindowTest, TheTrayAndTheListsOpenOneWindowThatShowsEveryState) {
    const QString number = u"5511987654321"_qs;
    // Writes a letter into the CAIXA1-ana log with the given customer name and the local number.
    const auto letterTo = [&](const char* when, const QString& file, const QString& cliente) {
        write(install.folder(), u"CAIXA1-ana"_qs,
              letter(QString::fromLatin1(when), file, u"1187654321"_qs, cliente));
    };
    // Writes a relay line for the full number; id and reason are optional.
    const auto relayLine = [&](const char* when, QLatin1StringView evento, const QString& file,
                               const QString& id, const QString& motivo = {}) {
        write(install.folder(), u"relay-LOJA"_qs,
              relay(QString::fromLatin1(when), evento, number, file, id, motivo));
    };
    // Sent, then delivered at 10:03, this letter ends as "Entregue às 10:03".
    letterTo("2026-12-01 10:00:00", u"ANIVER1187654321.ini"_qs, u"ANA LIMA"_qs);
    relayLine("2026-12-01 10:00:06", eventoEnviado, u"ANIVER1187654321.ini"_qs, {});
    relayLine("2026-12-01 10:03:00", eventoEntregue, u"ANIVER1187654321.ini"_qs, u"w1"_qs);
    // The same CONTAS file is handed over twice, days apart. Each relay line must reach the letter
    // it belongs to, so the first ends "Lido às 11:15" and the second "Não entregue".
    letterTo("2026-12-02 10:00:00", u"CONTAS1187654321.ini"_qs, u"ANA LIMA"_qs);
    relayLine("2026-12-02 10:00:06", eventoEnviado, u"CONTAS1187654321.ini"_qs, {});
    relayLine("2026-12-02 10:01:00", eventoServidor, u"CONTAS1187654321.ini"_qs, u"w2"_qs);
    relayLine("2026-12-02 11:15:00", eventoLido, u"CONTAS1187654321.ini"_qs, u"w2"_qs);
    letterTo("2026-12-05 10:00:00", u"CONTAS1187654321.ini"_qs, u"ANA LIMA"_qs);
    relayLine("2026-12-05 10:00:06", eventoEnviado, u"CONTAS1187654321.ini"_qs, {});
    relayLine("2026-12-06 10:00:07", eventoNaoEntregue, u"CONTAS1187654321.ini"_qs, u"w3"_qs);
    // A document line with no letter behind it, from station CAIXA1 and user ana, reported as
    // having no WhatsApp.
    write(install.folder(), u"relay-LOJA"_qs,
          document(u"2026-12-07 10:00:00"_qs, eventoSemWhatsApp, number, u"ArquivoEnvio_9.ini"_qs, {},
                   u"CAIXA1"_qs, u"ana"_qs));
    letterTo("2026-12-08 10:00:00", u"ANIVER1187654321.ini"_qs, u"ANA LIMA"_qs);
    // This reason is shown as "Pediu para não receber" rather than "Não enviado: " plus the
    // reason.
    relayLine("2026-12-08 10:00:06", eventoNaoEnviado, u"ANIVER1187654321.ini"_qs, {},
              u"Cliente pediu para não receber mensagens"_qs);
    install.writeFile(u"Aniversariantes.txt"_qs,
                      ansiLines({u"13/12/2026|LOJA X"_qs,
                                 u"ANA LIMA|13/12/1990|(11) 98765-4321|||ana@x.com"_qs, QString()}));

    // A file sits at the relay copy name before startUp, and the task of that name is killed at
    // the end of the test.
    install.writeFile(relayCopyName(install.folder()), "copy");
    TfrmPrincipal principal(install.folder(), clock, prompt);
    CustomerListWindows lists(principal);
    HistoryWindows history(install.folder(), clock, prompt);
    principal.setListWindows(&lists);
    principal.setHistoryOpener(&history);
    // The lists forward their history button to the same HistoryWindows the tray uses, so both
    // paths reach one window.
    lists.setHistoryOpener([&](const HistoryCustomer& customer) { history.openCustomer(customer); });
    ASSERT_TRUE(principal.startUp());

    principal.tray().action(QStringLiteral(u"Histórico de envios"))->trigger();
    ASSERT_TRUE(history.window() && loaded(*history.window()));
    // With no customer: five messages from the lines above plus the fixture's three.
    EXPECT_EQ(history.window()->rows().rowCount(), 8); // with the three of every test

    principal.tray().action(u"Aniversariantes"_qs)->trigger();
    ASSERT_TRUE(lists.niverCliente());
    lists.niverCliente()->btnHistorico()->click();
    // The same window object is reused for the customer, and its title now carries the name.
    TfrmHistorico& window = *history.window();
    ASSERT_TRUE(loaded(window));
    EXPECT_EQ(window.windowTitle(), u"Histórico de envios - ANA LIMA");
    QStringList states;
    for (int row = 0; row < window.rows().rowCount(); ++row)
        states << cell(window, row, SentMessagesModel::Situacao);
    // Newest first; the fixture's SMS to another area code does not match, so seven of the eight
    // remain.
    EXPECT_EQ(states, (QStringList{u"Enviado"_qs, u"Não enviado: 550 recusado"_qs,
                                   u"Pediu para não receber"_qs, u"Sem WhatsApp"_qs, u"Não entregue"_qs,
                                   u"Lido às 11:15"_qs, u"Entregue às 10:03"_qs}));
    lists.niverCliente()->close();
    window.close();
    killtask(relayCopyName(install.folder()));
}
