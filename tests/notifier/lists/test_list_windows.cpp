/*
 * Drives the four customer-list windows end to end through a started TfrmPrincipal whose list
 * windows come from CustomerListWindows. The windows are opened from pop-ups, tray actions or
 * CustomerListWindows::open, and they read export files written into a temporary install. Tests
 * tick rows with simulated clicks or model calls and send WhatsApp letters, each of which is
 * expected as an .ini file under EnvioWhats. ScriptedPrompt records every message box and supplies
 * answers, and ManualClock counts the waiting done between letters. The fixture writes the export
 * files, clicks rows, and builds the expected default letter bytes for comparison.
 */
#include "ManualClock.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include "common/platform/IniFile.h"
#include "common/process/ProcessTable.h"
#include "common/text/AnsiCodec.h"
#include "common/text/RelayCopyName.h"
#include "notifier/channels/StoredPassword.h"
#include "notifier/core/DefaultLetters.h"
#include "notifier/lists/CustomerListWindows.h"
#include "notifier/lists/TformLocacoes.h"
#include "notifier/lists/TfrmContasPagar.h"
#include "notifier/lists/TfrmContasReceber.h"
#include "notifier/lists/TfrmNiverCliente.h"
#include "notifier/tray/PopupWindow.h"
#include "notifier/tray/TfrmPrincipal.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

// Called once for the whole suite, before any window is built.
void qorvaInitResources();

namespace {

class ListWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qorvaInitResources(); }

    // The relay copy is written before startUp, and the list windows are handed to the principal
    // before it starts. libcef.dll is written only after start-up, and the test that deletes it
    // gets the set-up question instead of a send. Prompts raised during start-up are cleared so
    // each test sees only its own.
    void SetUp() override {
        // A relay copy that already exists keeps start-up from ending running relays.
        install.writeFile(relayCopyName(install.folder()), "copy");
        principal = std::make_unique<TfrmPrincipal>(install.folder(), clock, prompt);
        windows = std::make_unique<CustomerListWindows>(*principal);
        // Counts requests to open the settings instead of opening a real window.
        windows->setSettingsOpener([this] { ++settingsOpened; });
        principal->setListWindows(windows.get());
        ASSERT_TRUE(principal->startUp());
        install.writeFile(u"libcef.dll"_qs, "");
        prompt.shown.clear();
    }

    // The list windows are destroyed before the principal they were built from.
    void TearDown() override {
        windows.reset();
        principal.reset();
        killtask(relayCopyName(install.folder()));
    }

    // 13/12/2026 is today.
    void writeBirthdays() {
        // The first line gives the store name. ANA's and JOSÉ's formatted numbers become the
        // mobiles 11987654321 and 11977776666, while BETO's 1234 is not a valid mobile. The line
        // holding only a name is not listed, as the three-row counts in the tests show. The
        // trailing empty string ends the file with a line break.
        install.writeFile(
            u"Aniversariantes.txt"_qs,
            ansiLines({u"13/12/2026|LOJA X"_qs,
                       u"ANA LIMA|13/12/1990|(11) 98765-4321|1133334444|1144445555|ana@x.com"_qs,
                       u"JOSÉ SÁ|20/12/1985|011 97777-6666|||jose@x.com"_qs, u"BETO|14/12/2000|1234|||"_qs,
                       u"SÓ NOME"_qs, QString()}));
    }

    // MARIA is due yesterday (red), JOÃO today (blue, bold), CURTO has too few fields and no
    // phone, and the xx/yy row has an unreadable date. The eighth field is the MODELO number: 3, 2
    // and 1 pick default letters 2, 1 and 0, one below the number.
    void writeReceivables() {
        install.writeFile(
            u"ContasaReceb.txt"_qs,
            ansiLines({u"13/12/2026|LOJA X"_qs,
                       u"12/12/2026|MARIA SOUZA|100,00|BOLETO|123|456|BANCO A|3|(11) 98765-4321"_qs,
                       u"13/12/2026|JOÃO PÉ|50,00|CHEQUE|9|10|BANCO B|2|11 3333-4444"_qs,
                       u"13/12/2026|CURTO|"_qs, u"xx/yy|ERRADO|1,00|A|B|C|D|1|1199998888"_qs, QString()}));
    }

    // Clicks column 1 of the row after scrolling it into view, so the click lands on a data cell
    // rather than the tick box.
    void clickRow(QTableView* view, int row) {
        const QModelIndex index = view->model()->index(row, 1);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    // Texts of every prompt shown so far, in the order they appeared.
    QStringList texts() const {
        QStringList out;
        for (const ScriptedPrompt::Shown& s : prompt.shown)
            out << s.text;
        return out;
    }

    // Sorted by name, so expected file lists can be written in a fixed order.
    QStringList handOffFiles() const {
        return QDir(install.path(u"EnvioWhats"_qs)).entryList(QDir::Files, QDir::Name);
    }

    // Builds the expected letter bytes: the lines of defaultLetters()[which] with $$PRIM_NOME and
    // [nomemp] replaced, then encoded like the export files. For example, MARIA SOUZA with MODELO
    // 3 gives defaultLetter(2, "MARIA SOUZA", "LOJA X").
    QByteArray defaultLetter(int which, const QString& name, const QString& nomemp) const {
        QStringList lines = defaultLetters()[which].lines;
        for (QString& line : lines)
            line.replace(u"$$PRIM_NOME"_qs, name).replace(u"[nomemp]"_qs, nomemp);
        return ansiLines(lines);
    }

    TempInstall install;
    ManualClock clock;
    ScriptedPrompt prompt;
    std::unique_ptr<TfrmPrincipal> principal;
    std::unique_ptr<CustomerListWindows> windows;
    int settingsOpened = 0;
};

// Shown when a row whose phone is not a valid mobile is ticked by a click.
const QString kInvalidPhone = QStringLiteral(u"Celular não é válido!");
// Shown once a send has written its letters.
const QString kSent = QStringLiteral("Mensagens enviadas!");

} // namespace

TEST_F(ListWindowsTest, BirthdayWindowFromThePopupTicksAndSendsOneLetterPerCustomer) {
    writeBirthdays();
    // The stored ModeloCarta is expected back as vModelocarta after the send.
    principal->editaChaveINI(u"confNotificacao.ini"_qs, u"WHATSAPP"_qs, u"ModeloCarta"_qs, u"ANIVER 2"_qs);
    principal->MostraPopUp(u"Veltrana Informática"_qs, u"Temos 1 aniversariante(s) hoje!"_qs,
                           FormTarget::NiverCliente, true, QString());
    emit principal->currentPopup()->activated(FormTarget::NiverCliente);

    TfrmNiverCliente* w = windows->niverCliente();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    // While the birthday window is shown the check rotation is blocked.
    EXPECT_TRUE(windows->blocksChecks());
    EXPECT_EQ(w->windowTitle(), u"Aniversariantes");
    EXPECT_EQ(w->size(), QSize(675, 398));
    EXPECT_EQ(w->groupBox()->title(), u"Aniversariantes  ");
    EXPECT_EQ(w->list().wFantasia, u"LOJA X");
    for (const QDir& dir : {QDir(install.path(u"Cartas/Email"_qs)), QDir(install.path(u"Cartas/SMS"_qs))})
        EXPECT_TRUE(dir.exists());

    auto& model = w->list().model();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.record(1).celular, u"11977776666");
    EXPECT_EQ(w->grid()->columnWidth(BirthdayModel::Nome), 200);

    // BETO's 1234 is refused: the click leaves his tick at 0 and raises a single warning.
    clickRow(w->grid(), 2);
    EXPECT_EQ(model.record(2).selecao, 0);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].title, u"ATENÇÃO");
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Warning);
    EXPECT_EQ(prompt.shown[0].text, kInvalidPhone);
    // ANA is clicked once and JOSÉ three times (ticked, unticked, ticked), leaving two rows
    // selected.
    clickRow(w->grid(), 0);
    clickRow(w->grid(), 1);
    clickRow(w->grid(), 1);
    clickRow(w->grid(), 1);
    EXPECT_EQ(w->list().selecionados().size(), 2);

    const qint64 waitedBefore = clock.waited();
    QTest::mouseClick(w->btnWhatsApp(), Qt::LeftButton);
    // Two letters cost 600 of clock waiting here and three cost 900 in the receivables test, so
    // each written letter adds 300.
    EXPECT_EQ(clock.waited() - waitedBefore, 600);
    EXPECT_EQ(w->list().iQTDFone, 2);
    EXPECT_EQ(w->list().vModelocarta, u"ANIVER 2");
    // Each name is a prefix, the two-digit area code and the last eight digits. For example,
    // 11987654321 drops the 9 and gives ANIVER1187654321.
    EXPECT_EQ(handOffFiles(), (QStringList{u"ANIVER1177776666.ini"_qs, u"ANIVER1187654321.ini"_qs}));
    EXPECT_EQ(install.readFile(u"EnvioWhats/ANIVER1187654321.ini"_qs), defaultLetter(5, u"ANA LIMA"_qs, {}));
    EXPECT_EQ(install.readFile(u"EnvioWhats/ANIVER1177776666.ini"_qs), defaultLetter(5, u"JOSÉ SÁ"_qs, {}));
    EXPECT_EQ(texts().last(), kSent);
    EXPECT_TRUE(w->btnWhatsApp()->isEnabled());

    // Closing only hides it; the next opening reads the file again and forgets the ticks.
    w->close();
    // Hiding the window lifts the block on the check rotation.
    EXPECT_FALSE(windows->blocksChecks());
    principal->tray().action(u"Aniversariantes"_qs)->trigger();
    // The tray reopens the same window object, not a new one.
    EXPECT_EQ(windows->niverCliente(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->list().selecionados().isEmpty());
}

TEST_F(ListWindowsTest, BirthdaySendMessagesAndTheUtf8Template) {
    writeBirthdays();
    principal->tray().action(u"Aniversariantes"_qs)->trigger();
    TfrmNiverCliente* w = windows->niverCliente();
    ASSERT_NE(w, nullptr);
    BirthdayList& list = w->list();

    // With nothing ticked the button only prompts and writes nothing.
    QTest::mouseClick(w->btnWhatsApp(), Qt::LeftButton);
    EXPECT_EQ(texts(), QStringList{u"Selecione o(s) aniversariante(s) para enviar o WhatsApp!"_qs});

    prompt.shown.clear();
    // Ticking through the model skips the click's phone check, so the send itself meets BETO's
    // invalid number, refuses and unticks him.
    list.model().setSelecao(2, 1);
    list.enviarWhatsApp();
    EXPECT_EQ(texts(), QStringList{u"Clientes selecionados não possui celular ou são números inválidos!"_qs});
    EXPECT_EQ(list.model().record(2).selecao, 0);

    // "Marcar Todos" ticks the invalid number too; the send unticks it and says so first.
    install.writeFile(u"Cartas/WhatsAPP/ANIVER 1.txt"_qs,
                      "\xEF\xBB\xBF" + u"Olá $$PRIM_NOME, ção\r\n"_qs.toUtf8());
    prompt.shown.clear();
    w->marcarTodos()->trigger();
    EXPECT_EQ(list.selecionados().size(), 3);
    QTest::mouseClick(w->btnWhatsApp(), Qt::LeftButton);
    EXPECT_EQ(texts(),
              (QStringList{u"Existe(m) celular(es) inválido(s)!\rNão será enviado WhatsApp para esses "
                           u"números inválidos."_qs,
                           kSent}));
    EXPECT_EQ(list.model().record(2).selecao, 0);
    // A template that begins with the UTF-8 byte order mark is written with the mark and its UTF-8
    // bytes kept, with only the name replaced.
    EXPECT_EQ(install.readFile(u"EnvioWhats/ANIVER1177776666.ini"_qs),
              "\xEF\xBB\xBF" + u"Olá JOSÉ SÁ, ção\r\n"_qs.toUtf8());
    // Two files for three ticks, since BETO is skipped.
    EXPECT_EQ(handOffFiles().size(), 2);

    w->desmarcarTodos()->trigger();
    EXPECT_TRUE(list.selecionados().isEmpty());
}

// Without libcef.dll every send asks whether to set WhatsApp up, with No preselected. Answering No
// does nothing and Yes opens the settings once; no letters are written either way.
TEST_F(ListWindowsTest, WithoutTheRelayTheSendAsksToSetWhatsAppUp) {
    writeBirthdays();
    QFile::remove(install.path(u"libcef.dll"_qs));
    windows->open(FormTarget::NiverCliente);
    TfrmNiverCliente* w = windows->niverCliente();
    w->marcarTodos()->trigger();

    // Answers are used in order: the first click gets No, the second Yes.
    prompt.answers = {false, true};
    for (int answer = 0; answer < 2; ++answer)
        QTest::mouseClick(w->btnWhatsApp(), Qt::LeftButton);
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_TRUE(prompt.shown[0].question);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Warning);
    EXPECT_EQ(prompt.shown[0].preselected, Prompt::Answer::No);
    EXPECT_EQ(prompt.shown[0].title, u"Atenção!");
    EXPECT_EQ(
        prompt.shown[0].text,
        u"WhatsApp não está configurado!\rPara conectar é necessário configurar.\rDeseja fazer isto agora?");
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_TRUE(handOffFiles().isEmpty());
}

// Without the ANIVER 1 template the send reports an error naming that file, writes nothing, and
// leaves the button enabled again.
TEST_F(ListWindowsTest, AMissingBirthdayTemplateIsReportedAndNothingIsWritten) {
    writeBirthdays();
    QFile::remove(install.path(u"Cartas/WhatsAPP/ANIVER 1.txt"_qs));
    windows->open(FormTarget::NiverCliente);
    TfrmNiverCliente* w = windows->niverCliente();
    clickRow(w->grid(), 0);
    QTest::mouseClick(w->btnWhatsApp(), Qt::LeftButton);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.shown[0].text.contains(u"ANIVER 1.txt"));
    EXPECT_TRUE(handOffFiles().isEmpty());
    EXPECT_TRUE(w->btnWhatsApp()->isEnabled());
}

TEST_F(ListWindowsTest, ReceivablesWindowFromTheMenuColoursTicksAndSendsDunningLetters) {
    writeReceivables();
    principal->tray().action(u"Contas a Receber"_qs)->trigger();
    TfrmContasReceber* w = windows->contasReceber();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(windows->blocksChecks());
    EXPECT_EQ(w->windowTitle(), u"Contas a Receber");
    // The window is sized 794 by 420.
    EXPECT_EQ(w->size(), QSize(794, 420));
    auto& model = w->list().model();
    // All four data lines become rows, the short CURTO line and the unreadable date included.
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.index(0, ReceivablesModel::Cliente).data(Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));
    EXPECT_TRUE(model.index(1, ReceivablesModel::Cliente).data(Qt::FontRole).value<QFont>().bold());
    // Row 3 is the xx/yy date, left in the normal colour.
    EXPECT_FALSE(model.index(3, ReceivablesModel::Cliente).data(Qt::ForegroundRole).isValid());

    // CURTO has no phone, so clicking it raises the invalid-phone warning.
    clickRow(w->grid(), 2);
    EXPECT_EQ(texts(), QStringList{kInvalidPhone});
    prompt.shown.clear();

    // The send does not test phones: the row without one is skipped, the others each get the
    // letter their MODELO names.
    w->marcarTodos()->trigger();
    const qint64 waitedBefore = clock.waited();
    QTest::mouseClick(w->btnWhatsApp(), Qt::LeftButton);
    // Three letters written, hence 900 of waiting.
    EXPECT_EQ(clock.waited() - waitedBefore, 900);
    // iQTDFone counts all four ticked rows even though only three files are written.
    EXPECT_EQ(w->list().iQTDFone, 4);
    EXPECT_EQ(texts(), QStringList{kSent});
    // The ten-digit 11 3333-4444 keeps all its digits, giving CONTAS1133334444.
    EXPECT_EQ(handOffFiles(), (QStringList{u"CONTAS1133334444.ini"_qs, u"CONTAS1187654321.ini"_qs,
                                           u"CONTAS1199998888.ini"_qs}));
    EXPECT_EQ(install.readFile(u"EnvioWhats/CONTAS1187654321.ini"_qs),
              defaultLetter(2, u"MARIA SOUZA"_qs, u"LOJA X"_qs));
    EXPECT_EQ(install.readFile(u"EnvioWhats/CONTAS1133334444.ini"_qs),
              defaultLetter(1, u"JOÃO PÉ"_qs, u"LOJA X"_qs));
    EXPECT_EQ(install.readFile(u"EnvioWhats/CONTAS1199998888.ini"_qs),
              defaultLetter(0, u"ERRADO"_qs, u"LOJA X"_qs));
    // The value is left from the last row sent, ERRADO with MODELO 1, so the name is built as
    // Modelo, the number, then Cob.
    EXPECT_EQ(w->list().vModeloConta, u"Modelo1Cob");

    // Nothing ticked.
    prompt.shown.clear();
    w->desmarcarTodos()->trigger();
    QTest::mouseClick(w->btnWhatsApp(), Qt::LeftButton);
    // The receivables window uses the same nothing-ticked text as the birthday one.
    EXPECT_EQ(texts(), QStringList{u"Selecione o(s) aniversariante(s) para enviar o WhatsApp!"_qs});
}

TEST_F(ListWindowsTest, AReloadBetweenLettersSendsNothingToCustomersWhoWereNotTicked) {
    writeBirthdays();
    writeReceivables();
    windows->open(FormTarget::NiverCliente);
    windows->open(FormTarget::ContasReceber);
    auto& birthdays = windows->niverCliente()->list();
    auto& receivables = windows->contasReceber()->list();
    birthdays.marcarTodos();
    receivables.marcarTodos();
    // Opened again from the menu while the first letter waits for the window events: the lists
    // are read anew with other customers, none of them ticked.
    QTimer::singleShot(0, [&] {
        // Runs inside the first send once it lets queued events through. The list is rewritten and
        // reopened with two new customers, none of them ticked.
        install.writeFile(u"Aniversariantes.txt"_qs,
                          ansiLines({u"13/12/2026|LOJA X"_qs, u"CARLA DIAS|13/12/1990|(11) 91111-2222|||"_qs,
                                     u"DANI REIS|13/12/1991|(11) 93333-4444|||"_qs, QString()}));
        windows->open(FormTarget::NiverCliente);
    });
    // The zero-delay timer fires while this send waits between letters, so the list changes under
    // it.
    birthdays.enviarWhatsApp();
    QTimer::singleShot(0, [&] {
        install.writeFile(
            u"ContasaReceb.txt"_qs,
            ansiLines({u"13/12/2026|LOJA X"_qs, u"13/12/2026|EDU|1,00|A|B|C|D|1|(11) 95555-6666"_qs,
                       u"13/12/2026|FABI|2,00|A|B|C|D|1|(11) 97777-8888"_qs, QString()}));
        windows->open(FormTarget::ContasReceber);
    });
    // The same reload is repeated for receivables during its send.
    receivables.enviarWhatsApp();

    // Both lists now hold the reloaded customers.
    EXPECT_EQ(birthdays.model().record(0).nome, u"CARLA DIAS");
    EXPECT_EQ(receivables.model().record(0).cliente, u"EDU");
    // No file is written and no success message is shown, since none of the reloaded rows was
    // ticked.
    EXPECT_EQ(handOffFiles(), QStringList());
    EXPECT_FALSE(texts().contains(kSent));
}

TEST_F(ListWindowsTest, WhileAWhatsAppSendRunsTheOtherSendsAndTheTickMenuDoNothing) {
    install.writeFile(
        u"Aniversariantes.txt"_qs,
        ansiLines({u"13/12/2026|LOJA X"_qs, u"ANA LIMA|13/12/1990|(11) 98765-4321|||ana@x.com"_qs,
                   u"CAIO|14/12/1980|(21) 99888-7777|||"_qs, u"BETO|14/12/2000|1234|||beto@x.com"_qs,
                   QString()}));
    // "Enviar Email" could open: it would untick CAIO, who has no address.
    const QString ini = install.path(u"confNotificacao.ini"_qs);
    // With an address and a stored password the email action is usable, so only the running send
    // can be what keeps it shut.
    IniFile::write(ini, u"EMAIL"_qs, u"Email"_qs, u"loja@x.com"_qs);
    IniFile::write(ini, u"EMAIL"_qs, u"Senha"_qs, gravaSenha(u"segredo"_qs, QTime(10, 20, 30)));
    windows->open(FormTarget::NiverCliente);
    TfrmNiverCliente* w = windows->niverCliente();
    BirthdayList& list = w->list();
    clickRow(w->grid(), 0);
    clickRow(w->grid(), 1);

    QList<bool> enabledDuringSend;
    // Runs when the send first yields to the event loop. It records whether the three buttons and
    // two menu actions are enabled, then tries each of them through the widgets and through the
    // list directly.
    QTimer::singleShot(0, [&] {
        for (QToolButton* b : {w->btnEmail(), w->btnSMS(), w->btnWhatsApp()})
            enabledDuringSend << b->isEnabled();
        for (QAction* a : {w->marcarTodos(), w->desmarcarTodos()})
            enabledDuringSend << a->isEnabled();
        // What a user clicks meanwhile, and the list's own answers to it.
        w->btnEmail()->click();
        w->btnSMS()->click();
        w->marcarTodos()->trigger();
        EXPECT_FALSE(list.enviarEmail());
        EXPECT_FALSE(list.enviarSMS());
        list.marcarTodos(); // BETO's number gives no hand-off name
        list.desmarcarTodos();
    });
    QTest::mouseClick(w->btnWhatsApp(), Qt::LeftButton);

    // All five controls were disabled while the send ran.
    EXPECT_EQ(enabledDuringSend, QList<bool>(5, false));
    // The two clicked rows are sent; the tick and untick calls made meanwhile changed nothing.
    EXPECT_EQ(handOffFiles(), (QStringList{u"ANIVER1187654321.ini"_qs, u"ANIVER2198887777.ini"_qs}));
    EXPECT_EQ(texts(), QStringList{kSent});
    // Neither the email nor the SMS composer was created during the send.
    EXPECT_EQ(w->emailComposer(), nullptr);
    EXPECT_EQ(w->smsComposer(), nullptr);
    // The ticks made before the send are still in place.
    EXPECT_EQ(list.selecionados().size(), 2);
    // After the send every button and the tick menu are enabled again.
    for (QToolButton* b : {w->btnEmail(), w->btnSMS(), w->btnWhatsApp()})
        EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(w->marcarTodos()->isEnabled());
}

TEST_F(ListWindowsTest, AModeloWithoutTemplateStopsTheSendAtThatRowAndKeepsEarlierFiles) {
    // The second row has an empty MODELO field, and the third would use MODELO 2.
    install.writeFile(u"ContasaReceb.txt"_qs,
                      ansiLines({u"13/12/2026|LOJA X"_qs, u"13/12/2026|PRIMEIRO|1|A|B|C|D|1|1187654321"_qs,
                                 u"13/12/2026|SEM MODELO|1|A|B|C|D||1133334444"_qs,
                                 u"13/12/2026|TERCEIRO|1|A|B|C|D|2|1199998888"_qs, QString()}));
    // From the pop-up, this time.
    principal->MostraPopUp(u"t"_qs, u"m"_qs, FormTarget::ContasReceber, true, QString());
    emit principal->currentPopup()->activated(FormTarget::ContasReceber);
    TfrmContasReceber* w = windows->contasReceber();
    ASSERT_NE(w, nullptr);
    w->marcarTodos()->trigger();
    QTest::mouseClick(w->btnWhatsApp(), Qt::LeftButton);

    // PRIMEIRO's letter stays written, and TERCEIRO, after the failing row, is never reached.
    EXPECT_EQ(handOffFiles(), QStringList{u"CONTAS1187654321.ini"_qs});
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Error);
    // An empty MODELO gives the name ModeloCob, and its missing template file is named in the
    // error.
    EXPECT_TRUE(prompt.shown[0].text.contains(u"ModeloCob.txt")) << prompt.shown[0].text.toStdString();
    EXPECT_EQ(w->list().vModeloConta, u"ModeloCob");
}

TEST_F(ListWindowsTest, TwoBillsOfOneCustomerLeaveOneFileWithTheSecondLetter) {
    // Both numbers reduce to the same hand-off name: 1187654321 as written, and (11) 8765-4321 to
    // 1187654321.
    install.writeFile(u"ContasaReceb.txt"_qs,
                      ansiLines({u"13/12/2026|LOJA X"_qs, u"13/12/2026|ANA|1|A|B|C|D|1|1187654321"_qs,
                                 u"13/12/2026|ANA|2|A|B|C|D|4|(11) 8765-4321"_qs, QString()}));
    windows->open(FormTarget::ContasReceber);
    TfrmContasReceber* w = windows->contasReceber();
    clickRow(w->grid(), 0);
    clickRow(w->grid(), 1);
    QTest::mouseClick(w->btnWhatsApp(), Qt::LeftButton);
    // One file, because the second bill's letter replaces the first under the same name.
    EXPECT_EQ(handOffFiles(), QStringList{u"CONTAS1187654321.ini"_qs});
    // The second row's MODELO 4 selects default letter 3.
    EXPECT_EQ(install.readFile(u"EnvioWhats/CONTAS1187654321.ini"_qs),
              defaultLetter(3, u"ANA"_qs, u"LOJA X"_qs));
}

TEST_F(ListWindowsTest, PayablesWindowIsModalKeptAndReadAtEveryShowing) {
    install.writeFile(u"ContasaPagar.txt"_qs, ansiLines({u"13/12/2026|LOJA X"_qs,
                                                         u"12/12/2026|FORNECEDOR A|10,00|BOLETO|1|2|BANCO"_qs,
                                                         u"13/12/2026|FORNECEDOR B|"_qs, QString()}));
    principal->tray().action(u"Contas a Pagar"_qs)->trigger();
    TfrmContasPagar* w = windows->contasPagar();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // Unlike the birthday and receivables windows, payables opens application-modal.
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(w->windowTitle(), u"Contas a Pagar");
    EXPECT_EQ(w->size(), QSize(528, 398));
    // The check rotation goes on while it is open.
    EXPECT_FALSE(windows->blocksChecks());
    ASSERT_EQ(w->model().rowCount(), 2);
    // Column 1 holds the supplier. Row 0, dated yesterday, is red, and row 1, due today, is blue.
    EXPECT_EQ(w->model().index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(w->model().index(1, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    w->marcarTodos()->trigger();
    // Both rows tick, the short FORNECEDOR B line included.
    EXPECT_EQ(w->model().markedCount(), 2);

    w->close();
    install.writeFile(u"ContasaPagar.txt"_qs,
                      ansiLines({u"13/12/2026|LOJA X"_qs, u"13/12/2026|FORNECEDOR C|"_qs, QString()}));
    windows->open(FormTarget::ContasPagar);
    // Reopening reuses the closed window and reads the rewritten file, leaving one row.
    EXPECT_EQ(windows->contasPagar(), w);
    ASSERT_EQ(w->model().rowCount(), 1);
    // A missing file leaves the list as it was.
    w->close();
    QFile::remove(install.path(u"ContasaPagar.txt"_qs));
    windows->open(FormTarget::ContasPagar);
    // The file is gone, so the row read before stays.
    EXPECT_EQ(w->model().rowCount(), 1);
}

TEST_F(ListWindowsTest, RentalsWindowIsMadeForEachOpeningAndDestroyedWhenClosed) {
    // No closing line: the rentals reader still shows the last record; the header is no record.
    install.writeFile(u"Locacao.txt"_qs,
                      Ansi::encode(u"13/12/2026|LOJA X\r\n13/12/2026|CLIENTE A|10,00|x|y|a@b.c|"
                                   u"MESA\r\n14/12/2026|CLIENTE B|20,00|x|y||CADEIRA"_qs));
    principal->tray().action(u"Locações"_qs)->trigger();
    QPointer<TformLocacoes> first = windows->locacoes();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // The rentals window is application-modal and, unlike payables, blocks the check rotation
    // while shown.
    EXPECT_EQ(first->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(first->windowTitle(), u"Locações");
    EXPECT_EQ(first->size(), QSize(717, 309));
    EXPECT_TRUE(windows->blocksChecks());
    ASSERT_EQ(first->model().rowCount(), 2);
    EXPECT_EQ(first->model().index(1, RentalsModel::Produto).data(), u"CADEIRA"_qs);
    // Rentals rows are not coloured even when dated today.
    EXPECT_FALSE(first->model().index(0, 0).data(Qt::ForegroundRole).isValid());

    first->close();
    // The window is deleted later, so deferred deletions are flushed before the QPointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(windows->locacoes(), nullptr);
    EXPECT_FALSE(windows->blocksChecks());

    // A pop-up reopens rentals by building a new window, which reads the file again.
    principal->MostraPopUp(u"t"_qs, u"m"_qs, FormTarget::Locacoes, true, u"locacao"_qs);
    emit principal->currentPopup()->activated(FormTarget::Locacoes);
    ASSERT_NE(windows->locacoes(), nullptr);
    EXPECT_EQ(windows->locacoes()->model().rowCount(), 2);
    windows->locacoes()->close();
}

TEST_F(ListWindowsTest, TheChecksAndTheListsFindTheExportFilesWhateverTheirLetterCase) {
    const QString header = u"13/12/2026|LOJA X"_qs;
    // Each export file is written with a different letter case from the name the other tests use.
    install.writeFile(u"aniversariantes.TXT"_qs,
                      ansiLines({header, u"ANA LIMA|13/12/1990|(11) 98765-4321|||"_qs, QString()}));
    install.writeFile(u"CONTASARECEB.txt"_qs,
                      ansiLines({header, u"13/12/2026|ANA|1|A|B|C|D|1|1187654321"_qs, QString()}));
    install.writeFile(u"contasapagar.txt"_qs, ansiLines({header, u"13/12/2026|FORNECEDOR|"_qs, QString()}));
    install.writeFile(u"locacao.txt"_qs,
                      ansiLines({header, u"13/12/2026|CLIENTE|1|x|y||MESA"_qs, QString()}));

    EXPECT_TRUE(principal->VerificaAniversariantes());
    EXPECT_TRUE(principal->VerificaContasReceber());
    EXPECT_TRUE(principal->VerificaContasPagar());
    EXPECT_TRUE(principal->VerificaLocacao());
    // Each check finds its file, and the last one run, rentals, leaves its pop-up as the current
    // one.
    EXPECT_EQ(principal->currentPopup()->form(), FormTarget::Locacoes);

    windows->open(FormTarget::NiverCliente);
    EXPECT_EQ(windows->niverCliente()->list().model().rowCount(), 1);
    windows->open(FormTarget::ContasReceber);
    EXPECT_EQ(windows->contasReceber()->list().model().rowCount(), 1);
    windows->open(FormTarget::ContasPagar);
    EXPECT_EQ(windows->contasPagar()->model().rowCount(), 1);
    windows->contasPagar()->close();
    windows->open(FormTarget::Locacoes);
    EXPECT_EQ(windows->locacoes()->model().rowCount(), 1);
    windows->locacoes()->close();
}

TEST_F(ListWindowsTest, PopupsStayUsableOverThePayablesAndRentalsWindows) {
    writeBirthdays();
    windows->open(FormTarget::NiverCliente);
    TfrmNiverCliente* birthdays = windows->niverCliente();
    for (const FormTarget form : {FormTarget::ContasPagar, FormTarget::Locacoes}) {
        windows->open(form);
        // The payables and rentals windows are application-modal, so Qt reports them as the active
        // modal widget.
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr) << formName(form).toStdString();

        // What it covers stays blocked: a click on a row of the birthday window ticks nothing.
        const QModelIndex row = birthdays->grid()->model()->index(0, 1);
        // Maps the row's centre from the grid viewport into the birthday window, where the click
        // is sent.
        const QPoint rowCentre =
            birthdays->grid()->viewport()->mapTo(birthdays, birthdays->grid()->visualRect(row).center());
        // The modal window blocks input to the birthday window, so the row stays unticked.
        QTest::mouseClick(birthdays->windowHandle(), Qt::LeftButton, {}, rowCentre);
        EXPECT_EQ(birthdays->list().model().record(0).selecao, 0) << formName(form).toStdString();

        // A pop-up that appears meanwhile is held open by the pointer and closed by its picture.
        principal->MostraPopUp(u"t"_qs, u"m"_qs, FormTarget::ContasReceber, true, QString());
        QPointer<PopupWindow> popup = principal->currentPopup();
        ASSERT_NE(popup, nullptr);
        // Moving the pointer into the pop-up and over its text stops its close timer.
        QTest::mouseMove(popup->windowHandle(), QPoint(2, 2));
        QTest::mouseMove(popup->windowHandle(), popup->messageLabel()->geometry().center());
        EXPECT_FALSE(popup->closeTimer().isActive()) << formName(form).toStdString();
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {},
                          popup->closePicture()->geometry().center());
        // The pop-up is deleted later; flushing deferred deletions lets the QPointer see it gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(popup.isNull()) << formName(form).toStdString();

        // And a click on its text opens what it announces.
        principal->MostraPopUp(u"t"_qs, u"m"_qs, FormTarget::ContasReceber, true, QString());
        popup = principal->currentPopup();
        // A click on the pop-up's text reaches it even under the modal window and opens the
        // receivables list.
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {},
                          popup->messageLabel()->geometry().center());
        ASSERT_NE(windows->contasReceber(), nullptr) << formName(form).toStdString();
        EXPECT_TRUE(windows->contasReceber()->isVisible());
        // Hides receivables and closes the modal window so the next pass starts from the same
        // state.
        windows->contasReceber()->hide();
        modal->close();
    }
}

TEST_F(ListWindowsTest, AVisibleBirthdayWindowPausesTheCheckRotation) {
    install.writeFile(
        u"ContasaReceb.txt"_qs,
        ansiLines({u"13/12/2026|LOJA X"_qs, u"13/12/2026|ANA|1|A|B|C|D|1|1187654321"_qs, QString()}));
    windows->open(FormTarget::NiverCliente);
    // With the birthday window shown, 15000 of clock time brings no pop-up.
    clock.advance(15000);
    EXPECT_EQ(principal->currentPopup(), nullptr);
    windows->niverCliente()->hide();
    clock.advance(15000);
    // Once the window is hidden the rotation resumes and announces the receivables due today.
    ASSERT_NE(principal->currentPopup(), nullptr);
    EXPECT_EQ(principal->currentPopup()->form(), FormTarget::ContasReceber);
}

namespace {

// Whether some pixel of `area` is close to `colour`: text drawn in that colour.
bool showsColour(const QImage& image, const QRect& area, const QColor& colour) {
    // Scans the area row by row and stops at the first matching pixel.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // Each channel must lie within 59 of the target, which allows for antialiased text.
            // For example, pixel (230, 20, 20) matches red (255, 0, 0) with differences of 25, 20
            // and 20.
            if (qAbs(p.red() - colour.red()) < 60 && qAbs(p.green() - colour.green()) < 60 &&
                qAbs(p.blue() - colour.blue()) < 60)
                return true;
        }
    }
    return false;
}

} // namespace

// Draws every window with its rows. With QORVA_SHOTS naming a folder the pictures are saved there,
// so that a run on a real display gives screenshots of the four windows.
TEST_F(ListWindowsTest, EveryWindowDrawsItsRowsInTheirColours) {
    writeBirthdays();
    writeReceivables();
    // Payables get an overdue, a due-today and a future row; the rentals file's two rows of today
    // stay uncoloured.
    install.writeFile(u"ContasaPagar.txt"_qs,
                      ansiLines({u"13/12/2026|LOJA X"_qs,
                                 u"10/12/2026|ATACADO SUL|1.250,00|BOLETO|0|7781|BANCO DO BRASIL"_qs,
                                 u"13/12/2026|ENERGIA S.A.|310,45|DEBITO||5521|CAIXA"_qs,
                                 u"20/12/2026|ALUGUEL|2.000,00|CHEQUE|000123|88|ITAU"_qs, QString()}));
    install.writeFile(
        u"Locacao.txt"_qs,
        ansiLines({u"13/12/2026|LOJA X"_qs, u"13/12/2026|CARLA DIAS|80,00|x|y|carla@x.com|MESA REDONDA"_qs,
                   u"13/12/2026|PEDRO ALVES|45,00|x|y|pedro@x.com|10 CADEIRAS"_qs, QString()}));
    windows->open(FormTarget::NiverCliente);
    windows->open(FormTarget::ContasReceber);
    // One ticked row in each list, so tick boxes are drawn in the pictures too.
    windows->niverCliente()->list().model().setSelecao(0, 1);
    windows->contasReceber()->list().model().setSelecao(1, 1);

    const QString shots = qEnvironmentVariable("QORVA_SHOTS");
    // Grabs the window and looks for red or blue pixels in column 1 of the given rows; -1 skips
    // that colour. When QORVA_SHOTS is set, the picture is saved there under the given name.
    auto check = [&](QWidget* window, const QString& name, QTableView* grid, int redRow, int blueRow) {
        ASSERT_NE(window, nullptr) << name.toStdString();
        // Pending events are processed first so layout and painting are done before the grab.
        QCoreApplication::processEvents();
        const QImage picture = window->grab().toImage();
        ASSERT_FALSE(picture.isNull());
        // Cell rectangles are relative to the viewport, so they are shifted by the viewport's
        // position in the window.
        const QPoint origin = grid->viewport()->mapTo(window, QPoint(0, 0));
        auto rowArea = [&](int row) {
            const QModelIndex index = grid->model()->index(row, 1);
            return QRect(origin + grid->visualRect(index).topLeft(), grid->visualRect(index).size());
        };
        if (redRow >= 0) {
            EXPECT_TRUE(showsColour(picture, rowArea(redRow), Qt::red)) << name.toStdString();
        }
        if (blueRow >= 0) {
            EXPECT_TRUE(showsColour(picture, rowArea(blueRow), Qt::blue)) << name.toStdString();
        }
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            picture.save(shots + u'/' + name + u".png");
        }
    };
    // Row 0 is ANA, whose birthday is today, drawn red; birthdays have no blue rule.
    check(windows->niverCliente(), u"aniversariantes"_qs, windows->niverCliente()->grid(), 0, -1);
    // Receivables row 0 is MARIA, overdue and red; row 1 is JOÃO, due today and blue.
    check(windows->contasReceber(), u"contas_a_receber"_qs, windows->contasReceber()->grid(), 0, 1);
    windows->open(FormTarget::ContasPagar);
    // Payables row 0 is overdue and row 1 is due today.
    check(windows->contasPagar(), u"contas_a_pagar"_qs, windows->contasPagar()->grid(), 0, 1);
    windows->contasPagar()->close();
    windows->open(FormTarget::Locacoes);
    // Rentals draw no colours, so this only grabs and optionally saves the picture.
    check(windows->locacoes(), u"locacoes"_qs, windows->locacoes()->grid(), -1, -1);
    windows->locacoes()->close();
}
