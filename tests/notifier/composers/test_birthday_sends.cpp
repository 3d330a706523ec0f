// "Enviar Email" and "Enviar SMS" of the birthday window: the account checks, the unticking of bad
// addresses and numbers, the three messages each, and the composers they open.
#include "ListContextIn.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include "ManualClock.h"
#include "common/platform/IniFile.h"
#include "notifier/channels/StoredPassword.h"
#include "notifier/composers/TfrmEmail.h"
#include "notifier/composers/TfrmSMS.h"
#include "notifier/lists/TfrmNiverCliente.h"

#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The list file has a header line with the date and the store name, followed by three customers.
// BETO has a four-digit phone and an address without '@', so he is the one bad row for both e-mail
// and SMS. ANA and CAIO are valid.
class BirthdaySends : public ::testing::Test {
protected:
    void SetUp() override {
        install.writeFile(
            u"Aniversariantes.txt"_qs,
            ansiLines({u"13/12/2026|LOJA X"_qs, u"ANA LIMA|13/12/1990|11987654321|||ana@x.com"_qs,
                       u"BETO|14/12/2000|1234|||beto.x.com"_qs,
                       u"CAIO|15/12/1980|21998887777|||caio@x.com"_qs, QString()}));
        frm = std::make_unique<TfrmNiverCliente>(listContextIn(install, carta, clock, prompt));
        frm->list().load();
    }

    // Writes each key into confNotificacao.ini, one per call, so a test can complete an account
    // step by step. Senha gets a password stored through gravaSenha, and every other key gets
    // "x@y".
    void configure(const QString& section, const QStringList& keys) {
        for (const QString& key : keys) {
            const QString value = key == u"Senha" ? gravaSenha(u"segredo"_qs, QTime(10, 20, 30)) : u"x@y"_qs;
            IniFile::write(install.path(u"confNotificacao.ini"_qs), section, key, value);
        }
    }

    // The tick of each row in list order, 1 for ticked and 0 for not.
    QList<int> ticks() const {
        QList<int> out;
        for (const BirthdayRecord& r : frm->list().model().records())
            out << r.selecao;
        return out;
    }

    // Requires every prompt shown so far to be an ATENÇÃO warning and returns their texts in
    // order, so a test compares the whole sequence.
    QStringList texts() const {
        QStringList out;
        for (const ScriptedPrompt::Shown& s : prompt.shown) {
            EXPECT_EQ(s.title, u"ATENÇÃO"_qs);
            EXPECT_EQ(s.icon, Prompt::Icon::Warning);
            out << s.text;
        }
        return out;
    }

    TempInstall install;
    QStringList carta;
    ManualClock clock;
    ScriptedPrompt prompt;
    std::unique_ptr<TfrmNiverCliente> frm;
};

} // namespace

TEST_F(BirthdaySends, EmailChecksTheAccountThenTheAddresses) {
    BirthdayList& list = frm->list();
    list.marcarTodos();
    // With no account, the send is refused before any address is looked at.
    EXPECT_FALSE(list.enviarEmail());
    configure(u"EMAIL"_qs, {u"Email"_qs});
    EXPECT_FALSE(list.enviarEmail());
    // A failed account check leaves all three ticks in place.
    EXPECT_EQ(ticks(), (QList<int>{1, 1, 1}));
    configure(u"EMAIL"_qs, {u"Senha"_qs});

    list.desmarcarTodos();
    // The account is now complete, but nothing is ticked, so the selection message is shown.
    EXPECT_FALSE(list.enviarEmail());
    list.model().setSelecao(1, 1);
    // Only BETO is ticked and his address is bad: the send is refused and his tick is removed,
    // leaving none.
    EXPECT_FALSE(list.enviarEmail());
    EXPECT_EQ(ticks(), (QList<int>{0, 0, 0}));
    list.marcarTodos();
    // With all rows ticked, BETO is unticked with a warning, and the send goes on for the two
    // valid addresses counted in iQTDEmail.
    EXPECT_TRUE(list.enviarEmail());
    EXPECT_EQ(ticks(), (QList<int>{1, 0, 1}));
    EXPECT_EQ(list.iQTDEmail, 2);
    const QString config =
        QStringLiteral(u"Para o envio é necessário configurar o EMAIL na opção Configuração de Email e SMS!");
    EXPECT_EQ(
        texts(),
        (QStringList{config, config, u"Selecione o(s) aniversariante(s) para enviar o email!"_qs,
                     u"Clientes selecionados não possui email!"_qs,
                     u"Existe(m) email(s) inválido(s)!\rNão será enviado EMAIL para esses inválidos."_qs}));
}

TEST_F(BirthdaySends, SmsNeedsAccountPasswordAndCampaignThenValidNumbers) {
    BirthdayList& list = frm->list();
    list.marcarTodos();
    // Account and password are set but Campanha is missing, which is enough for the account
    // message.
    configure(u"SMS"_qs, {u"Conta"_qs, u"Senha"_qs});
    EXPECT_FALSE(list.enviarSMS()); // no campaign
    configure(u"SMS"_qs, {u"Campanha"_qs});
    list.desmarcarTodos();
    EXPECT_FALSE(list.enviarSMS());
    list.model().setSelecao(1, 1);
    // BETO's four-digit number alone is refused, and his tick is removed as with e-mail.
    EXPECT_FALSE(list.enviarSMS());
    list.marcarTodos();
    // ANA's and CAIO's numbers remain, counted in iQTDFone.
    EXPECT_TRUE(list.enviarSMS());
    EXPECT_EQ(ticks(), (QList<int>{1, 0, 1}));
    EXPECT_EQ(list.iQTDFone, 2);
    EXPECT_EQ(
        texts(),
        (QStringList{
            u"Para o envio é necessário configurar o SMS na opção Configuração de Email e SMS!"_qs,
            u"Selecione o(s) aniversariante(s) para enviar o SMS!"_qs,
            u"Clientes selecionados não possui celular ou são números inválidos!"_qs,
            u"Existe(m) celular(es) inválido(s)!\rNão será enviado SMS para esses números inválidos."_qs}));
}

TEST_F(BirthdaySends, TheButtonsOpenTheComposersOnceAndKeepThem) {
    // Without an e-mail account, the button opens no composer.
    frm->btnEmail()->click();
    EXPECT_EQ(frm->emailComposer(), nullptr);
    configure(u"EMAIL"_qs, {u"Email"_qs, u"Senha"_qs});
    configure(u"SMS"_qs, {u"Conta"_qs, u"Senha"_qs, u"Campanha"_qs});
    frm->list().marcarTodos();

    frm->btnSMS()->click();
    TfrmSMS* sms = frm->smsComposer();
    ASSERT_NE(sms, nullptr);
    EXPECT_TRUE(sms->isVisible());
    EXPECT_TRUE(sms->isModal());
    // The sender is the store name from the header line of Aniversariantes.txt.
    EXPECT_EQ(sms->remetente()->text(), u"LOJA X"_qs);
    sms->close();
    frm->btnSMS()->click();
    // The second click returns the same composer instead of making a new one.
    EXPECT_EQ(frm->smsComposer(), sms);

    frm->btnEmail()->click();
    ASSERT_NE(frm->emailComposer(), nullptr);
    EXPECT_TRUE(frm->emailComposer()->isVisible());
    EXPECT_EQ(frm->emailComposer()->windowTitle(), u"Envio de Email"_qs);
}
