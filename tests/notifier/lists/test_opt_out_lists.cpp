// Customers who asked not to get WhatsApp messages, in the birthday and receivables lists: a mark
// with the day they asked, no WhatsApp letter for them, and their e-mail and SMS as before.
#include "ListContextIn.h"
#include "ManualClock.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include "common/history/HistoryFiles.h"
#include "common/history/OptOutList.h"
#include "common/platform/IniFile.h"
#include "common/text/HandOffFiles.h"
#include "notifier/channels/StoredPassword.h"
#include "notifier/core/DefaultLetters.h"
#include "notifier/lists/TfrmContasReceber.h"
#include "notifier/lists/TfrmNiverCliente.h"

#include <QCoreApplication>
#include <QDir>
#include <QHelpEvent>
#include <QIcon>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// The mark's fixed opening; every expected mark below is this text followed by the day the
// customer asked, written dd/MM/yyyy.
const QString kAsked = QStringLiteral(u"Pediu para não receber mensagens pelo WhatsApp em ");

// Each test starts from a fresh installation with letters, a birthday list of four customers, a
// receivables list of two bills and four opt-out entries, read by lists built on the fixture's
// clock and prompt.
class OptOutLists : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty result means the letters were laid out with nothing to report; any other result
        // stops the test here.
        ASSERT_TRUE(layOutLetterInstallation(install).isEmpty());
        // Customers in file order: ANA, CAIO, BETO and DIEGO, each with a mobile number and an
        // e-mail address; the first line holds the list's day and store.
        install.writeFile(
            u"Aniversariantes.txt"_qs,
            ansiLines({u"13/12/2026|LOJA X"_qs, u"ANA LIMA|13/12/1990|11987654321|||ana@x.com"_qs,
                       u"CAIO|15/12/1980|2198887777|||caio@x.com"_qs,
                       u"BETO|16/12/1985|31977776666|||beto@x.com"_qs,
                       u"DIEGO|17/12/1975|41988887777|||diego@x.com"_qs, QString()}));
        // MARIA's number, once its punctuation is dropped, is ANA's, so her bill carries ANA's
        // mark; JOÃO's landline matches no entry.
        install.writeFile(
            u"ContasaReceb.txt"_qs,
            ansiLines({u"13/12/2026|LOJA X"_qs,
                       u"12/12/2026|MARIA SOUZA|100,00|BOLETO|123|456|BANCO A|1|(11) 98765-4321"_qs,
                       u"13/12/2026|JOÃO PÉ|50,00|CHEQUE|9|10|BANCO B|2|11 3333-4444"_qs, QString()}));
        // The relay knows each account under one form of its number: ANA's without the ninth
        // digit, CAIO's with it (his list has it without); BETO asked and came back.
        optOut(u"2026-12-10T15:30:00-03:00"_qs, u"551187654321"_qs, OptOut::acaoSair);
        // The mark reads 02/11/2026, the day at -03:00, although 23:30 at -03:00 is already 03/11
        // in UTC.
        optOut(u"2026-11-02T23:30:00-03:00"_qs, u"5521998887777"_qs, OptOut::acaoSair);
        // BETO opts out under the full thirteen-digit form of his number.
        optOut(u"2026-11-05T10:00:00-03:00"_qs, u"5531977776666"_qs, OptOut::acaoSair);
        // BETO comes back under the twelve-digit form; the later entry wins across the two forms,
        // so he carries no mark.
        optOut(u"2026-11-20T10:00:00-03:00"_qs, u"553177776666"_qs, OptOut::acaoVoltar);
    }

    // Appends one line to the installation's opt-out file, with the parsed time, the number, the
    // chat id the number gives with "@c.us", the action and "SAIR" as the text. A failed ASSERT
    // here returns only from this helper, not from the calling test.
    void optOut(const QString& quando, const QString& numero, QLatin1StringView acao) {
        OptOut::Entry entry{QDateTime::fromString(quando, Qt::ISODate), numero, numero + u"@c.us",
                            QString(acao), u"SAIR"_qs};
        ASSERT_TRUE(OptOut::append(install.path(History::optOutFile()), entry));
    }

    // File names in the hand-off folder, sorted by name, so the comparisons do not depend on the
    // order the files were written.
    QStringList handOffFiles() const {
        return QDir(install.path(HandOff::handOffFolder())).entryList(QDir::Files, QDir::Name);
    }

    // The tooltip the grid shows over `index`.
    static QString gridTooltip(QTableView* grid, const QModelIndex& index) {
        // The centre of the cell's rectangle, in viewport coordinates; the global position is
        // derived from it for the event.
        const QPoint at = grid->visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        // The event is delivered at once, so the view's tooltip handling has run before QToolTip
        // is read; an empty string means no tooltip was shown.
        QCoreApplication::sendEvent(grid->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    TempInstall install;
    QStringList carta;
    // Fixed on 13/12/2026, the day ANA's opt-out and the DIEGO test's late entry are compared
    // against.
    ManualClock clock; // 13/12/2026
    // Records each message the lists show, with its text and icon.
    ScriptedPrompt prompt;
};

} // namespace

TEST_F(OptOutLists, OptedOutCustomersCarryAMarkWithTheDayTheyAsked) {
    TfrmNiverCliente birthdays(listContextIn(install, carta, clock, prompt));
    birthdays.show(); // showing reads the list and the opt-outs
    const auto& model = birthdays.list().model();
    ASSERT_EQ(model.rowCount(), 4);
    // ANA by her 10/12 entry, CAIO by his 02/11 one, BETO not marked since he came back, DIEGO
    // never asked.
    const QStringList expected{kAsked + u"10/12/2026", kAsked + u"02/11/2026", QString(), QString()};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const QModelIndex name = model.index(row, BirthdayModel::Nome);
        EXPECT_EQ(name.data(Qt::ToolTipRole).toString(), expected[row]);
        // The accessible description carries the same text as the tooltip.
        EXPECT_EQ(name.data(Qt::AccessibleDescriptionRole).toString(), expected[row]);
        // An icon is present exactly when there is a mark.
        EXPECT_EQ(name.data(Qt::DecorationRole).value<QIcon>().isNull(), expected[row].isEmpty());
        // The mark sits only on the name column; the phone cell gets no icon.
        EXPECT_FALSE(model.index(row, BirthdayModel::Celular).data(Qt::DecorationRole).isValid());
        if (!expected[row].isEmpty()) {
            EXPECT_EQ(gridTooltip(birthdays.grid(), name), expected[row])
                << "the grid shows the model's tooltip";
        }
    }

    TfrmContasReceber receivables(listContextIn(install, carta, clock, prompt));
    receivables.show();
    const auto& bills = receivables.list().model();
    ASSERT_EQ(bills.rowCount(), 2);
    // MARIA is marked with ANA's day, found by the number alone.
    EXPECT_EQ(bills.index(0, ReceivablesModel::Cliente).data(Qt::ToolTipRole).toString(),
              kAsked + u"10/12/2026");
    EXPECT_FALSE(bills.index(0, ReceivablesModel::Cliente).data(Qt::DecorationRole).value<QIcon>().isNull());
    // An unmarked row returns no tooltip value at all, not an empty string.
    EXPECT_FALSE(bills.index(1, ReceivablesModel::Cliente).data(Qt::ToolTipRole).isValid());

    // ANA asks to come back: the list read anew shows her without the mark.
    optOut(u"2026-12-12T08:00:00-03:00"_qs, u"5511987654321"_qs, OptOut::acaoVoltar);
    // Reading the list again also reads the opt-out file again.
    birthdays.openList();
    EXPECT_FALSE(model.index(0, BirthdayModel::Nome).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(model.index(1, BirthdayModel::Nome).data(Qt::ToolTipRole).toString(), kAsked + u"02/11/2026");
}

TEST_F(OptOutLists, EnviarWhatsAppLeavesThemOutAndSaysHowManyWhileEmailAndSmsStillReachThem) {
    TfrmNiverCliente birthdays(listContextIn(install, carta, clock, prompt));
    birthdays.show();
    // All four are ticked, ANA and CAIO included.
    birthdays.list().marcarTodos();
    birthdays.btnWhatsApp()->click();
    // Only BETO's and DIEGO's letters go; each file name drops the ninth digit, 31977776666 giving
    // ANIVER3177776666.
    EXPECT_EQ(handOffFiles(), (QStringList{u"ANIVER3177776666.ini"_qs, u"ANIVER4188887777.ini"_qs}));
    ASSERT_EQ(prompt.shown.size(), 1);
    // The count of customers left out follows the success line, after a "\r".
    EXPECT_EQ(prompt.shown[0].text, u"Mensagens enviadas!\rNão foi enviada mensagem a 2 cliente(s) que "
                                    u"pediu(ram) para não receber mensagens pelo WhatsApp."_qs);

    // Their ticks stay, and the e-mail and SMS sends count them as before.
    const QString ini = install.path(u"confNotificacao.ini"_qs);
    // E-mail and SMS settings with stored passwords, so both sends can run against the
    // installation.
    IniFile::write(ini, u"EMAIL"_qs, u"Email"_qs, u"loja@x.com"_qs);
    IniFile::write(ini, u"EMAIL"_qs, u"Senha"_qs, gravaSenha(u"segredo"_qs, QTime(10, 20, 30)));
    for (const QString& key : {u"Conta"_qs, u"Campanha"_qs})
        IniFile::write(ini, u"SMS"_qs, key, u"123"_qs);
    IniFile::write(ini, u"SMS"_qs, u"Senha"_qs, gravaSenha(u"segredo"_qs, QTime(10, 20, 30)));
    // Both sends count all four ticked customers; opting out of WhatsApp affects no other channel.
    EXPECT_TRUE(birthdays.list().enviarEmail());
    EXPECT_EQ(birthdays.list().iQTDEmail, 4);
    EXPECT_TRUE(birthdays.list().enviarSMS());
    EXPECT_EQ(birthdays.list().iQTDFone, 4);
    EXPECT_EQ(birthdays.list().selecionados().size(), 4);

    // A list whose only ticked customer asked not to: nothing goes, and the message says why.
    QDir(install.path(HandOff::handOffFolder())).removeRecursively();
    QDir().mkpath(install.path(HandOff::handOffFolder()));
    prompt.shown.clear();
    TfrmContasReceber receivables(listContextIn(install, carta, clock, prompt));
    receivables.show();
    // Only MARIA is ticked, and she is marked through ANA's number.
    receivables.list().model().setSelecao(0, 1);
    receivables.btnWhatsApp()->click();
    EXPECT_TRUE(handOffFiles().isEmpty());
    ASSERT_EQ(prompt.shown.size(), 1);
    // With nothing sent, the success line is absent and only the count is shown.
    EXPECT_EQ(prompt.shown[0].text, u"Não foi enviada mensagem a 1 cliente(s) que pediu(ram) para não "
                                    u"receber mensagens pelo WhatsApp."_qs);
}

TEST_F(OptOutLists, AnOptOutThatArrivesAfterTheListWasReadStillHolds) {
    TfrmNiverCliente birthdays(listContextIn(install, carta, clock, prompt));
    birthdays.show();
    // DIEGO was never marked when the list was read.
    birthdays.list().model().setSelecao(3, 1); // DIEGO
    // This number has no country code and still matches DIEGO's 41988887777.
    optOut(u"2026-12-13T08:55:00-03:00"_qs, u"41988887777"_qs, OptOut::acaoSair);
    // Sending reads the opt-outs again, so the entry written after the list was loaded keeps DIEGO
    // out.
    birthdays.btnWhatsApp()->click();
    EXPECT_TRUE(handOffFiles().isEmpty());
    // The same reading refreshes the row's mark with the day of the new entry.
    EXPECT_EQ(birthdays.list().model().index(3, BirthdayModel::Nome).data(Qt::ToolTipRole).toString(),
              kAsked + u"13/12/2026");
}
