// The SMS composer: models with the ".txt" rules, placeholders at the caret, every save path and
// the send through a recording channel.
#include "FakeChannels.h"
#include "ScriptedDialogs.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include "common/platform/IniFile.h"
#include "common/text/AnsiCodec.h"
#include "notifier/composers/TfrmSMS.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Each test starts from a fresh install with three SMS models, SMS settings with IDSMS at 41, and
// a composer already shown.
class SmsComposer : public ::testing::Test {
protected:
    void SetUp() override {
        // Differs from the next file only by the accent; the first test expects Padrão.txt, not
        // this one, to be opened on showing.
        install.writeFile(u"Cartas/SMS/Padrao.txt"_qs, Ansi::encode(u"Velho\r\n"_qs));
        install.writeFile(u"Cartas/SMS/Padrão.txt"_qs,
                          Ansi::encode(u"Parabéns $$PRIM_NOME\r\nAbraço\r\n"_qs));
        // Double suffix: the model list shows it as "aviso" while arquivoAberto keeps the full
        // file name.
        install.writeFile(u"Cartas/SMS/aviso.txt.txt"_qs, "Aviso $$DATA\r\n");
        ini = install.path(u"confNotificacao.ini"_qs);
        // IDSMS holds the last id used; a send to the three customers below leaves 44 stored.
        for (const auto& [key, value] : {std::pair{u"Conta"_qs, u"loja"_qs},
                                         {u"Senha"_qs, u"s"_qs},
                                         {u"Campanha"_qs, u"12345"_qs},
                                         {u"IDSMS"_qs, u"41"_qs}})
            IniFile::write(ini, u"SMS"_qs, key, value);
        // The customer source reads the clientes member through this, so a test that changes
        // clientes changes what the composer gets the next time it reads the list.
        frm = std::make_unique<TfrmSMS>(ComposerContext{install.folder(), prompt, dialogs,
                                                        [](const QString& s) { return s; },
                                                        [this] { return clientes; }, [] { return 3; }},
                                        canal, [] { return QDate(2026, 12, 13); });
        frm->setRemetente(u"LOJA X"_qs);
        // Showing loads the default model and takes the customer list of that moment.
        frm->show();
    }

    TempInstall install;
    QString ini;
    ScriptedPrompt prompt;
    ScriptedDialogs dialogs;
    RecordingSms canal;
    // Name, birth date, an empty e-mail and an eleven-digit mobile; the send prefixes 55, so
    // 31977776666 goes as 5531977776666.
    QList<Destinatario> clientes{{u"JOÃO SILVA"_qs, u"12/05/1980"_qs, {}, u"11987654321"_qs},
                                 {u"ANA"_qs, u"13/12/1990"_qs, {}, u"21998887777"_qs},
                                 {u"CAIO"_qs, u"01/01/2000"_qs, {}, u"31977776666"_qs}};
    // Declared last, so it is destroyed first, before the prompt, dialogs and channel it was
    // given.
    std::unique_ptr<TfrmSMS> frm;
};

} // namespace

TEST_F(SmsComposer, ShowingModelsAndVariables) {
    // The ANSI file's CRLF line ends come back as plain newlines and the final one is dropped.
    EXPECT_EQ(frm->mensagem()->toPlainText(), u"Parabéns $$PRIM_NOME\nAbraço"_qs);
    EXPECT_EQ(frm->arquivoAberto(), install.path(u"Cartas/SMS/Padrão.txt"_qs));
    ASSERT_EQ(frm->modelos()->count(), 3);
    EXPECT_EQ(frm->modelos()->itemText(0), u"aviso"_qs);

    emit frm->modelos()->activated(0);
    EXPECT_EQ(frm->mensagem()->toPlainText(), u"Aviso $$DATA"_qs);
    EXPECT_EQ(frm->arquivoAberto(), install.path(u"Cartas/SMS/aviso.txt.txt"_qs));

    QTextCursor cursor = frm->mensagem()->textCursor();
    // Caret after "Aviso ": item 3 inserts "$$DATA " there, giving "Aviso $$DATA $$DATA"; item 0
    // below inserts nothing.
    cursor.setPosition(6);
    frm->mensagem()->setTextCursor(cursor);
    emit frm->variaveis()->activated(3);
    EXPECT_EQ(frm->mensagem()->toPlainText(), u"Aviso $$DATA $$DATA"_qs);
    emit frm->variaveis()->activated(0);
    EXPECT_EQ(frm->mensagem()->toPlainText(), u"Aviso $$DATA $$DATA"_qs);
}

TEST_F(SmsComposer, SavingPaths) {
    // After showing the open file is the default, but the window is new: "Salvar" asks for a name.
    frm->Novo();
    // An empty message only warns: exactly one prompt.
    frm->action(u"Salvar"_qs)->trigger();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, u"Mensagem sem conteúdo."_qs);
    EXPECT_EQ(prompt.shown[0].title, u"ATENÇÃO"_qs);

    frm->mensagem()->setPlainText(u"Olá\nmundo"_qs);
    // The name comes back without a suffix; the save adds ".txt" and writes ANSI text with CRLF
    // line ends and a final CRLF.
    dialogs.files = {install.path(u"Cartas/SMS/novo"_qs)};
    frm->action(u"Salvar"_qs)->trigger();
    EXPECT_EQ(dialogs.asked.last(), u"save "_qs + install.path(u"Cartas/SMS/"_qs) + u" Arquivos txt|*.txt");
    EXPECT_EQ(install.readFile(u"Cartas/SMS/novo.txt"_qs), Ansi::encode(u"Olá\r\nmundo\r\n"_qs));
    EXPECT_EQ(prompt.shown.last().text, u"Arquivo Salvo."_qs);
    EXPECT_EQ(prompt.shown.last().title, u"Salvar"_qs);
    // Saving a new message does not make it the open file: arquivoAberto stays empty.
    EXPECT_FALSE(frm->novaMensagem());
    EXPECT_TRUE(frm->arquivoAberto().isEmpty());

    // Opened, it is saved back in place.
    dialogs.files = {install.path(u"Cartas/SMS/aviso.txt.txt"_qs)};
    frm->action(u"Abrir"_qs)->trigger();
    EXPECT_EQ(dialogs.asked.last(), u"open "_qs + install.path(u"Cartas/SMS/"_qs) + u" Arquivo Texto|*.txt");
    frm->mensagem()->setPlainText(u"Aviso novo"_qs);
    frm->action(u"Salvar"_qs)->trigger();
    EXPECT_EQ(install.readFile(u"Cartas/SMS/aviso.txt.txt"_qs), "Aviso novo\r\n");

    // A folder that does not exist makes the write fail and shows an error box.
    dialogs.files = {install.path(u"sumiu/x.txt"_qs)};
    frm->action(u"Salvar como"_qs)->trigger();
    EXPECT_EQ(prompt.shown.last().text, u"Erro ao Salvar como."_qs);
    EXPECT_EQ(prompt.shown.last().icon, Prompt::Icon::Error);
}

TEST_F(SmsComposer, SendingOneBatch) {
    // One call carries all three customers; the batch holds JOÃO's text with $$PRIM_NOME filled
    // and accents removed, and id 44 is both in the batch and stored.
    frm->btnEnviar()->click();
    EXPECT_EQ(canal.calls, 1);
    EXPECT_EQ(canal.quantidade, 3);
    EXPECT_TRUE(canal.lista.contains(u"\"msg\":\"Parabens JOAO\\r\\nAbraco\""_qs))
        << canal.lista.toStdString();
    EXPECT_TRUE(canal.lista.contains(u"\"id\":\"44\""_qs));
    EXPECT_EQ(IniFile::read(ini, u"SMS"_qs, u"IDSMS"_qs), u"44"_qs);
    EXPECT_EQ(frm->resposta()->toPlainText(), canal.resposta);
    EXPECT_EQ(prompt.shown.last().text, u"SMS(s) enviado(s)!"_qs);
    EXPECT_TRUE(frm->btnEnviar()->isEnabled());

    prompt.shown.clear();
    // With no sender the send stops at a warning and the channel is not called again.
    frm->remetente()->clear();
    frm->btnEnviar()->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, u"Informe o Remetente!"_qs);
    EXPECT_EQ(canal.calls, 1);
}

TEST_F(SmsComposer, SendsToTheCustomersTickedWhenItOpened) {
    // The list is read again meanwhile (the tray's "Aniversariantes"): nobody is ticked now.
    clientes.clear();
    frm->btnEnviar()->click();
    EXPECT_EQ(canal.calls, 1);
    EXPECT_EQ(canal.quantidade, 3);
    EXPECT_TRUE(canal.lista.contains(u"\"to\":\"5531977776666\""_qs)) << canal.lista.toStdString();

    // Opened again, it takes what is ticked then: nobody, so nothing goes.
    frm->hide();
    frm->show();
    prompt.shown.clear();
    frm->btnEnviar()->click();
    EXPECT_EQ(canal.calls, 1);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, u"Nenhum destinatário com celular: nada foi enviado."_qs);
    EXPECT_EQ(IniFile::read(ini, u"SMS"_qs, u"IDSMS"_qs), u"44"_qs);
}

TEST_F(SmsComposer, SaveAsAsksBeforeReplacingTheFileItsSuffixNames) {
    install.writeFile(u"Cartas/SMS/velho.txt"_qs, "antigo\r\n");
    frm->mensagem()->setPlainText(u"novo"_qs);
    // The first replace question is answered no, the second yes.
    prompt.answers = {false, true};
    dialogs.files = {install.path(u"Cartas/SMS/velho"_qs)};
    frm->action(u"Salvar como"_qs)->trigger();
    EXPECT_EQ(install.readFile(u"Cartas/SMS/velho.txt"_qs), "antigo\r\n");
    dialogs.files = {install.path(u"Cartas/SMS/velho"_qs)};
    frm->action(u"Salvar como"_qs)->trigger();
    // Two replace questions and the saved message; the first has No preselected and names
    // velho.txt with the suffix the save added.
    ASSERT_EQ(prompt.shown.size(), 3);
    EXPECT_TRUE(prompt.shown[0].question);
    EXPECT_EQ(prompt.shown[0].preselected, Prompt::Answer::No);
    EXPECT_TRUE(prompt.shown[0].text.contains(install.path(u"Cartas/SMS/velho.txt"_qs)));
    EXPECT_EQ(prompt.shown[2].text, u"Arquivo Salvo."_qs);
    EXPECT_EQ(install.readFile(u"Cartas/SMS/velho.txt"_qs), "novo\r\n");
}

TEST_F(SmsComposer, ClosesWhenAskedOnceTheBatchHasGone) {
    // Closes the window while the success message is up, after the batch went but before the send
    // returns.
    prompt.whileShown = [this](const ScriptedPrompt::Shown& shown) {
        if (shown.text == u"SMS(s) enviado(s)!")
            frm->close();
    };
    frm->btnEnviar()->click();
    // The send still finishes: one call, and the status summary still arrives once.
    EXPECT_EQ(canal.calls, 1);
    EXPECT_FALSE(frm->isVisible());
    // The status summary still came.
    EXPECT_EQ(canal.status.size(), 1);
}
