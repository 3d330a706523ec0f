// From the birthday window to the real peers: e-mails to the SMTP stand-in through the composer,
// and one SMS batch to the provider's stand-in.
#include "ListContextIn.h"
#include "ScriptedPrompt.h"
#include "SmtpStandIn.h"
#include "TempInstall.h"
#include "TestAuthority.h"
#include "ZenviaAnswers.h"
#include "ZenviaStandIn.h"

#include "ManualClock.h"
#include "common/history/HistoryFiles.h"
#include "common/history/HistoryReader.h"
#include "common/platform/IniFile.h"
#include "common/platform/SystemNames.h"
#include "common/text/AnsiCodec.h"
#include "notifier/channels/StoredPassword.h"
#include "notifier/composers/LetterEditor.h"
#include "notifier/composers/TfrmEmail.h"
#include "notifier/composers/TfrmSMS.h"
#include "notifier/lists/TfrmNiverCliente.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QString kSmsAccount = u"loja.conta"_qs;
const QString kSmsPassword = u"senha 1"_qs;

class ComposersEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        install.writeFile(u"Aniversariantes.txt"_qs,
                          ansiLines({u"13/12/2026|LOJA AÇÃO"_qs,
                                     u"JOSÉ DA SILVA|13/12/1980|11987654321|||jose@example.com"_qs,
                                     u"ANA LIMA|14/12/1990|21998887777|||Ana Lima <ana@example.com>"_qs,
                                     u"JOÃO PÉ|15/12/1970|31977776666|||joao@example.com"_qs, QString()}));
        frm = std::make_unique<TfrmNiverCliente>(listContextIn(install, carta, clock, prompt));
        // The channel context always reports a connection here.
        frm->channelContext().isConnected = [] { return true; };
        frm->list().load();
    }

    // Writes one key of confNotificacao.ini per call.
    void setting(const QString& section, const QString& key, const QString& value) {
        IniFile::write(install.path(u"confNotificacao.ini"_qs), section, key, value);
    }

    // What this workstation's history holds, in order: (canal, evento, destino, cliente, motivo, id).
    QList<QStringList> historyLines() const {
        QList<QStringList> out;
        // Every history file must be this workstation's file for today, built from the computer
        // name, the user name and the clock's date.
        for (const QString& file : History::allFiles(install.folder())) {
            EXPECT_EQ(file, History::filePath(
                                install.folder(),
                                History::notifierOrigin(SystemNames::computerName(), SystemNames::userName()),
                                clock.today()));
            for (const History::Record& r : History::readFile(file).records) {
                // The test's clock, moved on only by the sends' own short waits.
                EXPECT_LE(qAbs(r.quando.secsTo(clock.now())), 2);
                EXPECT_EQ(r.estacao, SystemNames::computerName());
                EXPECT_EQ(r.usuario, SystemNames::userName());
                // Seven fields per line: canal, evento, destino, cliente, assunto, motivo, id.
                out.append({r.canal, r.evento, r.destino, r.cliente, r.assunto, r.motivo, r.id});
            }
        }
        return out;
    }

    // With QORVA_SHOTS set to a folder, a picture of the window as the user sees it goes there.
    static void shot(QWidget* window, const QString& name) {
        const QString folder = qEnvironmentVariable("QORVA_SHOTS");
        if (folder.isEmpty())
            return;
        // Processes events for half a second so the window is drawn before the grab.
        QTest::qWait(500);
        // Grabs the screen area under the window's frame, so the title bar is included.
        window->screen()
            ->grabWindow(0, window->frameGeometry().x(), window->frameGeometry().y(),
                         window->frameGeometry().width(), window->frameGeometry().height())
            .save(folder + u'/' + name);
    }

    TempInstall install;
    QStringList carta;
    ManualClock clock; // 13/12/2026
    ScriptedPrompt prompt;
    std::unique_ptr<TfrmNiverCliente> frm;
};

} // namespace

TEST_F(ComposersEndToEnd, TwoCustomersGetTheirOwnLetterWithThePictureOnTwoStartTlsConnections) {
    TestAuthority authority;
    install.writeFile(u"enderecos.ini"_qs,
                      (u"[ENDERECOS]\r\nCertificadosCA="_qs + authority.caFile() + u"\r\n").toUtf8());
    SmtpStandIn::Options starttls;
    starttls.mode = u"starttls"_qs;
    starttls.cert = authority.cert(u"server"_qs);
    starttls.login = u"loja@example.com"_qs;
    starttls.password = u"segredo"_qs;
    SmtpStandIn server(starttls);
    // With ConexaoSegura, ProtocoloSSL and Autenticacao at "0", the run still upgrades with
    // STARTTLS and logs in, as the checks on each message show.
    for (const auto& [key, value] : {std::pair{u"SMTP"_qs, u"127.0.0.1"_qs},
                                     {u"Porta"_qs, server.port()},
                                     {u"Remetente"_qs, u"Loja Ação"_qs},
                                     {u"Email"_qs, u"loja@example.com"_qs},
                                     {u"Senha"_qs, gravaSenha(u"segredo"_qs, QTime(9, 10, 11))},
                                     {u"ConexaoSegura"_qs, u"0"_qs},
                                     {u"ProtocoloSSL"_qs, u"0"_qs},
                                     {u"Autenticacao"_qs, u"0"_qs}})
        setting(u"EMAIL"_qs, key, value);
    const QString foto = install.path(u"Cartas/Email/bolo.jpg"_qs);
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(QColor(255, 200, 40));
    // A real JPEG on disk, so the attachment check lets it through.
    ASSERT_TRUE(picture.save(foto, "JPG"));
    // The letter is written in Windows-1252 and refers to the picture by a file URL.
    install.writeFile(
        u"Cartas/Email/Padrao.html"_qs,
        Ansi::encode(QString(u"<html><body><p>Olá $$PRIM_NOME, feliz $$DATA!</p><img src=\""_qs +
                             QUrl::fromLocalFile(foto).toString() + u"\"></body></html>")));

    // Only JOSÉ and ANA are ticked; JOÃO stays out.
    frm->list().model().setSelecao(0, 1);
    frm->list().model().setSelecao(1, 1);
    frm->btnEmail()->click();
    TfrmEmail* composer = frm->emailComposer();
    ASSERT_NE(composer, nullptr);
    // The composer opens on the default letter.
    ASSERT_TRUE(composer->editor()->url().toString().endsWith(u"Padrao.html"_qs));

    shot(composer, u"email-composer.png"_qs);
    QSignalSpy ended(composer, &TfrmEmail::envioTerminado);
    composer->btnEnviar()->click();
    // The walk runs within the click.
    ASSERT_EQ(ended.size(), 1);
    ASSERT_FALSE(prompt.shown.isEmpty());
    EXPECT_EQ(prompt.shown.last().text, u"Email(s) enviado(s)!"_qs);

    const QList<QJsonObject> messages = server.messages();
    ASSERT_EQ(messages.size(), 2);
    // The two messages came over different connections, told apart by their peer entries.
    EXPECT_NE(messages[0].value(u"peer").toArray().at(1), messages[1].value(u"peer").toArray().at(1));
    const QStringList names{u"JOSÉ"_qs, u"ANA"_qs};
    const QStringList dates{u"** 13/12 **"_qs, u"** 14/12 **"_qs};
    const QStringList to{u"jose@example.com"_qs, u"ana@example.com"_qs};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(messages[i].value(u"tls").toBool()) << "STARTTLS was used";
        EXPECT_EQ(messages[i].value(u"login").toString(), u"loja@example.com"_qs);
        EXPECT_EQ(messages[i].value(u"rcpt_tos").toArray(), QJsonArray{to[i]});
        const QJsonObject message = messages[i].value(u"message").toObject();
        const QJsonArray parts = message.value(u"parts").toArray();
        // The HTML is the first part and the picture file the third.
        ASSERT_EQ(parts.size(), 3) << QJsonDocument(message).toJson().toStdString();
        const QString html = parts[0].toObject().value(u"text").toString();
        // Each letter is filled for its own customer, for example "Olá JOSÉ, feliz ** 13/12 **!".
        EXPECT_TRUE(html.contains(u"Olá "_qs + names[i] + u", feliz " + dates[i] + u'!'))
            << html.toStdString();
        // The picture is referenced by content id, so it travels inside the message.
        EXPECT_TRUE(html.contains(u"<IMG src=\"cid:"_qs)) << html.toStdString();
        EXPECT_EQ(parts[2].toObject().value(u"filename").toString(), u"bolo.jpg"_qs);
    }
    // One line per message, with the subject "Feliz Aniversário" and no motivo or id.
    EXPECT_EQ(historyLines(),
              (QList<QStringList>{{u"email"_qs, u"enviado"_qs, u"jose@example.com"_qs, u"JOSÉ DA SILVA"_qs,
                                   u"Feliz Aniversário"_qs, QString(), QString()},
                                  {u"email"_qs, u"enviado"_qs, u"ana@example.com"_qs, u"ANA LIMA"_qs,
                                   u"Feliz Aniversário"_qs, QString(), QString()}}));
}

TEST_F(ComposersEndToEnd, ThreeCustomersGoOutInOneBatchWithRunningIds) {
    TestAuthority authority;
    ZenviaStandIn provider(authority.cert(u"server"_qs), authority.key(u"server"_qs), kSmsAccount,
                           kSmsPassword);
    install.writeFile(u"enderecos.ini"_qs, (u"[ENDERECOS]\r\nSMS="_qs + provider.base() +
                                            u"\r\nCertificadosCA=" + authority.caFile() + u"\r\n")
                                               .toUtf8());
    setting(u"SMS"_qs, u"Conta"_qs, kSmsAccount);
    setting(u"SMS"_qs, u"Senha"_qs, gravaSenha(kSmsPassword, QTime(8, 7, 6)));
    setting(u"SMS"_qs, u"Campanha"_qs, u"12345"_qs);
    // The last used id, so this batch numbers from 42.
    setting(u"SMS"_qs, u"IDSMS"_qs, u"41"_qs);
    // A single scripted reply, status 200, with the example answer as its body.
    provider.script(QJsonArray{QJsonObject{{u"status"_qs, 200}, {u"body"_qs, exampleAnswer()}}});

    frm->list().marcarTodos();
    frm->btnSMS()->click();
    TfrmSMS* composer = frm->smsComposer();
    ASSERT_NE(composer, nullptr);
    // The provider gets this text without accents: "Parabéns" becomes "Parabens" and "JOÃO"
    // becomes "JOAO".
    composer->mensagem()->setPlainText(u"Parabéns $$PRIM_NOME, $$DATA"_qs);
    shot(composer, u"sms-composer.png"_qs);
    composer->btnEnviar()->click();

    const QList<QJsonObject> requests = provider.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value(u"path").toString(), u"/services/send-sms-multiple"_qs);
    EXPECT_TRUE(requests[0].value(u"problems").toArray().isEmpty())
        << QJsonDocument(requests[0].value(u"problems").toArray()).toJson().toStdString();
    const QByteArray raw = QByteArray::fromBase64(requests[0].value(u"body_base64").toString().toLatin1());
    // With char signed, any byte from 128 up is negative, so every byte must be ASCII.
    for (const char c : raw)
        EXPECT_GE(c, 0) << "the batch is plain ASCII";
    const QJsonObject multi = requests[0].value(u"body").toObject().value(u"sendSmsMultiRequest").toObject();
    const QJsonArray list = multi.value(u"sendSmsRequestList").toArray();
    // One message per ticked customer, all in a single request.
    ASSERT_EQ(list.size(), 3);
    const QStringList texts{u"Parabens JOSE, ** 13/12 **"_qs, u"Parabens ANA, ** 14/12 **"_qs,
                            u"Parabens JOAO, ** 15/12 **"_qs};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject m = list[i].toObject();
        // The ids run 42, 43, 44, one past the stored IDSMS per message.
        EXPECT_EQ(m.value(u"id").toString(), QString::number(42 + i));
        EXPECT_EQ(m.value(u"msg").toString(), texts[i]);
        // The store name "LOJA AÇÃO" goes out as "LOJA ACAO".
        EXPECT_EQ(m.value(u"from").toString(), u"LOJA ACAO"_qs);
    }
    // The last id used is written back, so the next batch starts at 45.
    EXPECT_EQ(IniFile::read(install.path(u"confNotificacao.ini"_qs), u"SMS"_qs, u"IDSMS"_qs), u"44"_qs);

    ASSERT_GE(prompt.shown.size(), 2);
    // The sent notice comes just before the summary.
    EXPECT_EQ(prompt.shown[prompt.shown.size() - 2].text, u"SMS(s) enviado(s)!"_qs);
    const ScriptedPrompt::Shown summary = prompt.shown.last();
    EXPECT_EQ(summary.title, u"SMS Enviado"_qs);
    // The counts come from the provider's example answer, not from the three messages sent: 2 + 1
    // + 9 makes the 12.
    EXPECT_EQ(summary.text, u"Foram enviados 12 SMS!\r\r"
                            u"Quantidade: 2     Status:  Mensagem enviada\r"
                            u"Quantidade: 1     Status:  Conteúdo da mensagem vazia\r"
                            u"Quantidade: 9     Status:  Data de agendamento inválida ou incorreta\r"_qs);
    // The composer's answer box is filled once the batch is answered.
    EXPECT_FALSE(composer->resposta()->toPlainText().isEmpty());
    // Each message with the provider's status for it: the answer's first three entries.
    EXPECT_EQ(
        historyLines(),
        (QList<QStringList>{
            {u"sms"_qs, u"enviado"_qs, u"5511987654321"_qs, u"JOSÉ DA SILVA"_qs, QString(), QString(),
             u"42"_qs},
            {u"sms"_qs, u"nao-enviado"_qs, u"5521998887777"_qs, u"ANA LIMA"_qs, QString(),
             u"015 - Data de agendamento inválida ou incorreta"_qs, u"43"_qs},
            {u"sms"_qs, u"enviado"_qs, u"5531977776666"_qs, u"JOÃO PÉ"_qs, QString(), QString(), u"44"_qs}}));
}
