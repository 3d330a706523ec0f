// The e-mail and SMS walks over recording channels: what goes out, in which order, with which
// messages, and how "IDSMS" moves on.
#include "FakeChannels.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include "common/platform/IniFile.h"
#include "common/platform/UserError.h"
#include "notifier/composers/ComposerSettings.h"
#include "notifier/composers/EnvioEmail.h"
#include "notifier/composers/EnvioSms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

// Three rows of name, birth date, address and phone. The middle row has neither address nor phone,
// so both walks must skip it, and the accents in the third test accent stripping for SMS.
const QList<Destinatario> kClientes = {
    {u"JOSE DA SILVA"_qs, u"12/05/1980"_qs, u"jose@x.com"_qs, u"11987654321"_qs},
    {u"SEM EMAIL"_qs, u"01/01/1990"_qs, QString(), QString()},
    {u"JOÃO PÉ"_qs, u"13/12/1970"_qs, u"joao@x.com"_qs, u"21998887777"_qs},
};

// Passed wherever the settings reader takes a password decoder, so the stored "terces" comes back
// as "secret" and "abc" as "cba".
QString reversed(const QString& s) {
    QString out = s;
    std::reverse(out.begin(), out.end());
    return out;
}

const QString kTwo = QStringLiteral(u"Não é possível inserir mais de uma imagem!");

} // namespace

TEST(EnvioEmail, OneMessagePerCustomerWithAnAddressAndTheCountOnThePanel) {
    RecordingEmail canal;
    ScriptedPrompt prompt;
    EnvioEmail envio(canal, prompt);
    QStringList panel;
    int hidden = 0;
    envio.mostraProgresso = [&](const EnvioEmail::Progresso& p) {
        // Each call records the caption numbers with the row's name and address, so the list shows
        // every row the walk visits.
        panel << u"Enviando: %1 / %2 %3 %4"_qs.arg(p.n).arg(p.total).arg(p.nome, p.email);
    };
    envio.escondeProgresso = [&] { ++hidden; };
    // The account is passed to the channel as it stands, which the port check on the first message
    // shows.
    const ContaEmail conta{u"eu@x.com"_qs, u"s"_qs,    u"0"_qs,   u"smtp.x"_qs,
                           u"0"_qs,        u"Loja"_qs, u"587"_qs, u"0"_qs};

    // The 2 is the count of customers with an address, shown as the total on the panel. The return
    // value is how many messages went.
    EXPECT_EQ(
        envio.envia(kClientes, 2, u"<BODY><P>Olá $$PRIM_NOME, $$DATA</P></BODY>"_qs, u"Feliz"_qs, conta), 2);

    ASSERT_EQ(canal.sent.size(), 2);
    // $$DATA becomes day and month in asterisks: the birth date 12/05/1980 gives "** 12/05 **",
    // and $$PRIM_NOME gives the name's first word.
    EXPECT_EQ(canal.sent[0].corpo, u"<BODY><P>Olá JOSE, ** 12/05 **</P></BODY>"_qs);
    EXPECT_EQ(canal.sent[0].destinatario, u"jose@x.com"_qs);
    EXPECT_EQ(canal.sent[0].nome, u"JOSE DA SILVA"_qs);
    EXPECT_EQ(canal.sent[0].assunto, u"Feliz"_qs);
    EXPECT_EQ(canal.sent[0].conta.porta, u"587"_qs);
    EXPECT_EQ(canal.sent[1].corpo, u"<BODY><P>Olá JOÃO, ** 13/12 **</P></BODY>"_qs);
    // n grows only after a message went out: the row without an address shows the next number.
    EXPECT_EQ(panel,
              (QStringList{u"Enviando: 1 / 2 JOSE DA SILVA jose@x.com"_qs, u"Enviando: 2 / 2 SEM EMAIL "_qs,
                           u"Enviando: 2 / 2 JOÃO PÉ joao@x.com"_qs}));
    EXPECT_GE(hidden, 1);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].title, u"ENVIO EMAIL."_qs);
    EXPECT_EQ(prompt.shown[0].text, u"Email(s) enviado(s)!"_qs);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Information);
}

TEST(EnvioEmail, RefusedPicturesSendNothing) {
    TempInstall install;
    // The settings file holds an e-mail password, which is what makes mailing it out harmful.
    install.writeFile(u"confNotificacao.ini"_qs, "[EMAIL]\r\nSenha=x\r\n");
    const QString ini = install.path(u"confNotificacao.ini"_qs);
    struct Case {
        QString html;
        QString named; // the refusal names it
    };
    const QList<Case> cases{
        {u"<BODY><IMG src=\"/a.jpg\"><IMG src=\"/b.jpg\"></BODY>"_qs, kTwo},
        {u"<BODY><IMG src=\"/f/FOTO.png\"></BODY>"_qs, u".jpg"_qs},
        // A hidden picture naming the settings file would mail it to every customer.
        {u"<BODY><IMG src=\""_qs + ini + u"\" style=\"display:none\"></BODY>", ini},
        {u"<BODY><IMG src=\"http://x/bolo.jpg\"></BODY>"_qs, u"http://x/bolo.jpg"_qs},
    };
    // Each case builds its own channel and prompt, so the counts checked below belong to that case
    // alone.
    for (const Case& c : cases) {
        RecordingEmail canal;
        ScriptedPrompt prompt;
        EnvioEmail envio(canal, prompt);
        // The account is left empty, since a refusal must come before anything reaches the
        // channel.
        EXPECT_EQ(envio.envia(kClientes, 2, c.html, u"A"_qs, {}), 0);
        EXPECT_TRUE(canal.sent.isEmpty());
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].title, u"Aviso"_qs);
        EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Warning);
        EXPECT_TRUE(prompt.shown[0].text.contains(c.named)) << prompt.shown[0].text.toStdString();
    }
}

TEST(EnvioEmail, AWalkWithFailedMessagesSaysHowManyWentAndHowManyDidNot) {
    // A fourth customer with an address and no birth date brings the number with addresses to
    // three, the total passed below.
    const QList<Destinatario> clientes =
        kClientes + QList<Destinatario>{{u"ANA"_qs, {}, u"ana@x.com"_qs, {}}};
    struct Case {
        QStringList failing;
        bool stop;
        QString text;
    };
    const QList<Case> cases{
        {{u"joao@x.com"_qs}, false, u"2 de 3 email(s) enviado(s), 1 não enviado(s)."_qs},
        {{u"jose@x.com"_qs, u"joao@x.com"_qs, u"ana@x.com"_qs},
         false,
         u"0 de 3 email(s) enviado(s), 3 não enviado(s)."_qs},
        {{u"jose@x.com"_qs}, true, u"Envio interrompido: 1 de 3 email(s) enviado(s), 1 não enviado(s)."_qs},
    };
    for (const Case& c : cases) {
        RecordingEmail canal;
        ScriptedPrompt prompt;
        EnvioEmail envio(canal, prompt);
        // Addresses on this list are refused by the channel when their message is sent.
        canal.failing = c.failing;
        if (c.stop)
            canal.afterSend = [&] { envio.parar(); };
        const int enviados = envio.envia(clientes, 3, u"<BODY>x</BODY>"_qs, u"A"_qs, {});
        // Refused messages are not counted in the return value, so it equals the messages the
        // channel kept.
        EXPECT_EQ(enviados, canal.sent.size());
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, c.text);
        EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Warning);
        EXPECT_EQ(prompt.shown[0].title, u"ENVIO EMAIL."_qs);
    }
}

TEST(EnvioEmail, NoRecipientSendsNothingAndSaysSo) {
    RecordingEmail canal;
    ScriptedPrompt prompt;
    EnvioEmail envio(canal, prompt);
    // Both an empty list and a list whose only row has no address return 0 and warn. Only the
    // first warning's text is checked.
    EXPECT_EQ(envio.envia({}, 2, u"<BODY>x</BODY>"_qs, u"A"_qs, {}), 0);
    EXPECT_EQ(envio.envia({kClientes[1]}, 1, u"<BODY>x</BODY>"_qs, u"A"_qs, {}), 0);
    EXPECT_TRUE(canal.sent.isEmpty());
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].text, u"Nenhum destinatário com email: nada foi enviado."_qs);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Warning);
}

// The window may close as soon as the walk has ended, while its closing message is up.
TEST(EnvioEmail, TheWalkHasEndedWhenItsClosingMessageShows) {
    RecordingEmail canal;
    ScriptedPrompt prompt;
    EnvioEmail envio(canal, prompt);
    bool sendingDuringWalk = false;
    canal.afterSend = [&] { sendingDuringWalk = envio.enviando(); };
    std::optional<bool> sendingAtMessage;
    // The optional tells "message never shown" apart from "shown while not sending".
    prompt.whileShown = [&](const ScriptedPrompt::Shown&) { sendingAtMessage = envio.enviando(); };
    envio.envia(kClientes, 2, u"<BODY>x</BODY>"_qs, u"A"_qs, {});
    EXPECT_TRUE(sendingDuringWalk);
    ASSERT_TRUE(sendingAtMessage.has_value());
    EXPECT_FALSE(*sendingAtMessage);
}

TEST(EnvioEmail, PararEndsAfterTheMessageOnItsWayAndSaysHowManyWent) {
    RecordingEmail canal;
    ScriptedPrompt prompt;
    EnvioEmail envio(canal, prompt);
    canal.afterSend = [&] { envio.parar(); };
    // parar is called after the first message, so envia returns 1 and the second customer is
    // skipped.
    EXPECT_EQ(envio.envia(kClientes, 2, u"<BODY>x</BODY>"_qs, u"A"_qs, {}), 1);
    EXPECT_EQ(canal.sent.size(), 1);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, u"Envio interrompido: 1 de 2 email(s) enviado(s)."_qs);
    EXPECT_FALSE(envio.enviando());
}

TEST(EnvioEmail, NoConnectionStopsTheWalkAndIsNotAnnouncedAsSent) {
    RecordingEmail canal;
    ScriptedPrompt prompt;
    EnvioEmail envio(canal, prompt);
    // With the channel reporting no connection, nothing goes and the warning counts 0 of the 2
    // expected.
    canal.connected = false;
    EXPECT_EQ(envio.envia(kClientes, 2, u"<BODY>x</BODY>"_qs, u"A"_qs, {}), 0);
    EXPECT_TRUE(canal.sent.isEmpty());
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Warning);
    EXPECT_EQ(prompt.shown[0].text, u"Sem conexão com a Internet: 0 de 2 email(s) enviado(s)."_qs);
}

TEST(EnvioEmail, AChannelErrorStopsTheWalkAndReachesTheCaller) {
    RecordingEmail canal;
    ScriptedPrompt prompt;
    EnvioEmail envio(canal, prompt);
    bool hidden = false;
    envio.escondeProgresso = [&] { hidden = true; };
    // The exception comes after the first message has been recorded, so the walk stops there.
    canal.afterSend = [] { throw UserError(u"'' não é um valor inteiro válido"_qs); };
    EXPECT_THROW(envio.envia(kClientes, 2, u"<BODY>x</BODY>"_qs, u"A"_qs, {}), UserError);
    EXPECT_EQ(canal.sent.size(), 1);
    // The panel is hidden and the sending flag cleared even though envia ends by throwing.
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(envio.enviando());
}

// The settings file starts IDSMS at 41 and stores the account with spaces around it and the
// password reversed. The panel callbacks log each text, and "(hidden)" for each hide.
class EnvioSmsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ini = install.path(u"confNotificacao.ini"_qs);
        IniFile::write(ini, u"SMS"_qs, u"IDSMS"_qs, u"41"_qs);
        IniFile::write(ini, u"SMS"_qs, u"Conta"_qs, u" loja "_qs);
        IniFile::write(ini, u"SMS"_qs, u"Senha"_qs, u"terces"_qs);
        IniFile::write(ini, u"SMS"_qs, u"Campanha"_qs, u"12345"_qs);
        IniFile::write(ini, u"SMS"_qs, u"URL"_qs, u"https://x/services/send-sms"_qs);
        envio.mostraPainel = [this](const QString& t) { panel << t; };
        envio.escondePainel = [this] { panel << u"(hidden)"_qs; };
    }

    EnvioSms::Resultado send(const QString& mensagem, const QString& remetente = u"LOJA X"_qs) {
        // The schedule date is fixed, so the schedule member is predictable. The account is read
        // through the last lambda with reversed as the decoder.
        return envio.envia(kClientes, 2, mensagem, remetente, ini, QDate(2026, 12, 13),
                           [this] { return ComposerSettings::contaSms(ini, reversed); });
    }

    QJsonArray batch() const {
        // The channel receives objects each followed by a comma. Dropping the last comma and
        // adding brackets turns "{…},{…}," into "[{…},{…}]" for parsing.
        const QJsonDocument doc = QJsonDocument::fromJson((u"["_qs + canal.lista.chopped(1) + u"]").toUtf8());
        EXPECT_TRUE(doc.isArray()) << canal.lista.toStdString();
        return doc.array();
    }

    TempInstall install;
    QString ini;
    RecordingSms canal;
    ScriptedPrompt prompt;
    EnvioSms envio{canal, prompt};
    QStringList panel;
};

TEST_F(EnvioSmsTest, OneBatchWithRunningIdsAndPlainText) {
    // The message holds accents, quotes and a CRLF, to see which of them survive into the plain
    // text.
    EXPECT_EQ(send(u"Parabéns $$PRIM_NOME \"$$DATA\"\r\nAbraço"_qs), EnvioSms::Resultado::Enviado);

    EXPECT_EQ(canal.calls, 1);
    EXPECT_EQ(canal.quantidade, 2);
    EXPECT_EQ(canal.conta.conta, u"loja"_qs);
    // Conta is trimmed of its spaces, and the stored "terces" is decoded to "secret".
    EXPECT_EQ(canal.conta.senha, u"secret"_qs);
    EXPECT_EQ(canal.conta.campanha, u"12345"_qs);
    EXPECT_TRUE(canal.lista.endsWith(u"},"_qs));
    const QJsonArray list = batch();
    ASSERT_EQ(list.size(), 2);
    const QJsonObject first = list[0].toObject();
    EXPECT_EQ(first.keys().size(), 7);
    EXPECT_EQ(first[u"from"].toString(), u"LOJA X"_qs);
    // The stored phone 11987654321 goes out with 55 in front.
    EXPECT_EQ(first[u"to"].toString(), u"5511987654321"_qs);
    EXPECT_EQ(first[u"schedule"].toString(), u"2026-12-13T00:00:00.000Z"_qs);
    // Accents are stripped ("Parabéns" becomes "Parabens", "JOÃO" becomes "JOAO"), while the
    // quotes and the CRLF are kept, escaped inside the JSON.
    EXPECT_EQ(first[u"msg"].toString(), u"Parabens JOSE \"** 12/05 **\"\r\nAbraco"_qs);
    EXPECT_EQ(first[u"callbackOption"].toString(), u"NONE"_qs);
    // IDSMS was 41, so the two messages take 42 and 43.
    EXPECT_EQ(first[u"id"].toString(), u"42"_qs);
    EXPECT_EQ(first[u"flashSms"].toBool(), true);
    EXPECT_EQ(list[1].toObject()[u"msg"].toString(), u"Parabens JOAO \"** 13/12 **\"\r\nAbraco"_qs);
    EXPECT_EQ(list[1].toObject()[u"id"].toString(), u"43"_qs);
    // The members stand in the provider's order.
    EXPECT_TRUE(canal.lista.startsWith(u"{\"from\":\"LOJA X\",\"to\":\"5511987654321\",\"schedule\":"_qs));
    EXPECT_LT(canal.lista.indexOf(u"\"callbackOption\""_qs), canal.lista.indexOf(u"\"id\""_qs));
    // Every character of the batch must be below 128.
    for (const QChar c : canal.lista)
        EXPECT_LT(c.unicode(), 128);

    // The file keeps the last id used, 43, so the next batch starts at 44.
    EXPECT_EQ(IniFile::read(ini, u"SMS"_qs, u"IDSMS"_qs), u"43"_qs);
    // The status request gets the send answer, and resposta() returns the same text.
    EXPECT_EQ(canal.status, QStringList{u"{\"answer\":1}"_qs});
    EXPECT_EQ(envio.resposta(), u"{\"answer\":1}"_qs);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].title, u"ENVIO SMS."_qs);
    EXPECT_EQ(prompt.shown[0].text, u"SMS(s) enviado(s)!"_qs);
    EXPECT_EQ(panel.first(), u"Enviando 2 SMS. Aguarde..."_qs);
    EXPECT_EQ(
        panel.mid(panel.size() - 3),
        (QStringList{u"(hidden)"_qs, u"Processando status dos SMS enviados. Aguarde..."_qs, u"(hidden)"_qs}));

    // The next batch goes on from there.
    send(u"Oi"_qs);
    EXPECT_EQ(batch()[0].toObject()[u"id"].toString(), u"44"_qs);
    EXPECT_EQ(IniFile::read(ini, u"SMS"_qs, u"IDSMS"_qs), u"45"_qs);
}

TEST_F(EnvioSmsTest, RefusalsAndABadIdsms) {
    // Each refusal returns its own result and raises its warning, in call order.
    EXPECT_EQ(send(QString()), EnvioSms::Resultado::MensagemVazia);
    EXPECT_EQ(send(u"Oi"_qs, QString()), EnvioSms::Resultado::SemRemetente);
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].text, u"Corpo da mensagem não pode ser vazio!"_qs);
    EXPECT_EQ(prompt.shown[1].text, u"Informe o Remetente!"_qs);
    EXPECT_EQ(prompt.shown[1].title, u"Aviso"_qs);

    // An empty IDSMS throws before the channel is ever called.
    IniFile::write(ini, u"SMS"_qs, u"IDSMS"_qs, QString());
    EXPECT_THROW(send(u"Oi"_qs), UserError);
    EXPECT_EQ(canal.calls, 0);
}

TEST_F(EnvioSmsTest, NoRecipientPostsNothingAndSaysSo) {
    EXPECT_EQ(envio.envia({kClientes[1]}, 0, u"Oi"_qs, u"LOJA X"_qs, ini, QDate(2026, 12, 13),
                          [this] { return ComposerSettings::contaSms(ini, reversed); }),
              EnvioSms::Resultado::SemDestinatario);
    // With no phone numbers nothing is posted and IDSMS stays at 41, so ids move only when a batch
    // goes.
    EXPECT_EQ(canal.calls, 0);
    EXPECT_EQ(IniFile::read(ini, u"SMS"_qs, u"IDSMS"_qs), u"41"_qs);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, u"Nenhum destinatário com celular: nada foi enviado."_qs);
}

TEST_F(EnvioSmsTest, AnHttpErrorAnswerStillMovesIdsmsOnAndAsksForTheStatus) {
    // With the answer cleared, IDSMS still moves from 41 to 43, and the status is asked for with
    // the empty answer.
    canal.resposta.clear();
    send(u"Oi"_qs);
    EXPECT_EQ(IniFile::read(ini, u"SMS"_qs, u"IDSMS"_qs), u"43"_qs);
    EXPECT_EQ(canal.status, QStringList{QString()});
}

TEST(ComposerSettings, WhatTheBirthdayListAsksFor) {
    TempInstall install;
    const QString ini = install.path(u"confNotificacao.ini"_qs);
    // An e-mail setup needs both Email and Senha. The password comes back through the decoder, so
    // "abc" reads as "cba".
    EXPECT_FALSE(ComposerSettings::emailConfigurado(ini, reversed));
    EXPECT_FALSE(ComposerSettings::smsConfigurado(ini, reversed));
    IniFile::write(ini, u"EMAIL"_qs, u"Email"_qs, u"eu@x.com"_qs);
    EXPECT_FALSE(ComposerSettings::emailConfigurado(ini, reversed));
    IniFile::write(ini, u"EMAIL"_qs, u"Senha"_qs, u"abc"_qs);
    EXPECT_TRUE(ComposerSettings::emailConfigurado(ini, reversed));
    EXPECT_EQ(ComposerSettings::contaEmail(ini, reversed).senha, u"cba"_qs);

    IniFile::write(ini, u"SMS"_qs, u"Conta"_qs, u"c"_qs);
    IniFile::write(ini, u"SMS"_qs, u"Senha"_qs, u"s"_qs);
    // SMS needs Conta, Senha and Campanha. It becomes configured only once Campanha is written.
    EXPECT_FALSE(ComposerSettings::smsConfigurado(ini, reversed)); // no campaign
    IniFile::write(ini, u"SMS"_qs, u"Campanha"_qs, u"1"_qs);
    EXPECT_TRUE(ComposerSettings::smsConfigurado(ini, reversed));
}
