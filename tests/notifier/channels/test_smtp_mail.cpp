#include "PrintQString.h"
#include "ScriptedPrompt.h"
#include "SmtpStandIn.h"
#include "TempInstall.h"
#include "TestAuthority.h"

#include "ManualClock.h"
#include "common/platform/Clock.h"
#include "common/platform/UserError.h"
#include "notifier/channels/ChannelContext.h"
#include "notifier/channels/ConnectionTests.h"
#include "notifier/channels/MailText.h"
#include "notifier/channels/SmtpMail.h"
#include "notifier/channels/TlsAuthorities.h"
#include "notifier/channels/UniqueId.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kSender = u"loja@example.com"_qs;
// The password mixes a blank, "@" and a non-ASCII letter, and the subject and letter carry
// accents, so encoding and escaping of credentials and text are exercised.
const QString kPassword = u"s3nh@ Çx"_qs;
const QString kRecipient = u"Maria Souza <maria@example.com>"_qs;
const QString kSubject = u"Feliz Aniversário"_qs;
const QString kLetter = u"<html><body><p>Parabéns, Maria! Ação às 10h.</p></body></html>"_qs;

class SmtpMailTest : public ::testing::Test {
protected:
    // Made once for the suite so every test shares the same files; reset() at the end removes the
    // temporary folder with them.
    static void SetUpTestSuite() { s_authority = std::make_unique<TestAuthority>(); }
    static void TearDownTestSuite() { s_authority.reset(); }

    // Every test starts with the authority trusted; cases that need it withdrawn call
    // trustTestAuthority(false) after this.
    void SetUp() override { trustTestAuthority(true); }

    void trustTestAuthority(bool trusted) {
        QString ini = u"[ENDERECOS]\r\nSmtpGmail=localhost\r\n"_qs;
        if (trusted)
            ini += u"CertificadosCA=" + s_authority->caFile() + u"\r\n";
        install.writeFile(u"enderecos.ini"_qs, ini.toUtf8());
    }

    // A certificate name such as "server" becomes the authority's .pem path; SmtpStandIn finds the
    // key by swapping .pem for .key.
    static SmtpStandIn::Options options(const QString& mode, const QString& cert = QString()) {
        SmtpStandIn::Options o;
        o.mode = mode;
        if (!cert.isEmpty())
            o.cert = s_authority->cert(cert);
        return o;
    }

    // True unless offline; `last` tells whether the message went.
    bool send(const QString& host, const QString& port, const QString& secure, const QString& login,
              const QString& letter = kLetter) {
        motivo.clear();
        // As the cases show, "0" as the secure text asks for an encrypted connection and "1" for a
        // plain one, and "0" as the login text authenticates while "1" does not.
        last = EnviaEMail(context, kSender, kPassword, login, host, u"0"_qs, u"Loja Ação"_qs, port, secure,
                          letter, kRecipient, kSubject, u"Nome que não aparece"_qs, &motivo);
        // Enviado and Falhou both return true, so callers that care whether the message went check
        // last.
        return last != ResultadoEmail::SemConexao;
    }

    QStringList shownTexts() const {
        QStringList out;
        for (const auto& shown : prompt.shown)
            out.append(shown.text);
        return out;
    }

    static std::unique_ptr<TestAuthority> s_authority;
    TempInstall install;
    ScriptedPrompt prompt;
    SystemClock clock;
    // The connectivity check reports online; NothingHappensOffline replaces it.
    ChannelContext context{prompt, clock, install.folder(), [] { return true; }, 5, 3};
    ResultadoEmail last = ResultadoEmail::SemConexao;
    // Why the last message failed, as the history keeps it.
    QString motivo;
};

std::unique_ptr<TestAuthority> SmtpMailTest::s_authority;

QByteArray partBytes(const QJsonObject& part) {
    return QByteArray::fromBase64(part.value(u"data_base64").toString().toLatin1());
}

TEST_F(SmtpMailTest, LetterWithoutPictureIsOneHtmlPartInUtf8) {
    SmtpStandIn server(options(u"plain"_qs));
    // Secure and login texts of "1": a plain connection without authentication.
    EXPECT_TRUE(send(u"127.0.0.1"_qs, server.port(), u"1"_qs, u"1"_qs));
    EXPECT_TRUE(prompt.shown.isEmpty()) << shownTexts().join(u'\n').toStdString();

    const QList<QJsonObject> messages = server.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].value(u"mail_from").toString(), kSender);
    // Only the address inside the angle brackets goes into the envelope; the display name stays in
    // the To header.
    EXPECT_EQ(messages[0].value(u"rcpt_tos").toArray(), QJsonArray{u"maria@example.com"_qs});
    EXPECT_FALSE(messages[0].value(u"tls").toBool());
    const QJsonObject message = messages[0].value(u"message").toObject();
    EXPECT_EQ(message.value(u"from_name").toString(), u"Loja Ação"_qs);
    EXPECT_EQ(message.value(u"from_address").toString(), kSender);
    EXPECT_EQ(message.value(u"reply_to").toString(), kSender);
    EXPECT_EQ(message.value(u"to").toString(), kRecipient);
    EXPECT_EQ(message.value(u"subject").toString(), kSubject);
    EXPECT_TRUE(message.value(u"date").toBool());
    // Even a single part is wrapped in multipart/mixed.
    EXPECT_EQ(message.value(u"content_type").toString(), u"multipart/mixed"_qs);
    const QJsonArray parts = message.value(u"parts").toArray();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].toObject().value(u"content_type").toString(), u"text/html"_qs);
    EXPECT_EQ(parts[0].toObject().value(u"charset").toString(), u"utf-8"_qs);
    EXPECT_EQ(parts[0].toObject().value(u"text").toString().trimmed(), kLetter);
}

TEST_F(SmtpMailTest, PictureTravelsAsThirdPartWithItsContentId) {
    const QByteArray picture = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(3000, '\xA7') + "end";
    install.writeFile(u"fotos/bolo.jpg"_qs, picture);
    const QString path = install.path(u"fotos/bolo.jpg"_qs);
    // The path appears twice, once as the IMG source and once as plain text, so the check below
    // shows every occurrence is replaced, not only the first.
    const QString letter = u"<P>Olá</P>\r\n<IMG border=0 src=\""_qs + path + u"\"><p>"_qs + path + u"</p>"_qs;

    SmtpStandIn::Options o = options(u"starttls"_qs, u"server"_qs);
    o.login = kSender;
    o.password = kPassword;
    SmtpStandIn server(o);
    EXPECT_TRUE(send(u"127.0.0.1"_qs, server.port(), u"0"_qs, u"0"_qs, letter));
    EXPECT_EQ(last, ResultadoEmail::Enviado);
    EXPECT_TRUE(prompt.shown.isEmpty()) << shownTexts().join(u'\n').toStdString();

    const QList<QJsonObject> messages = server.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].value(u"tls").toBool()) << "STARTTLS was used";
    EXPECT_EQ(messages[0].value(u"login").toString(), kSender);
    const QList<QJsonObject> logins = server.logins();
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins[0].value(u"login").toString(), kSender);
    EXPECT_EQ(logins[0].value(u"password").toString(), kPassword);

    const QJsonArray parts = messages[0].value(u"message").toObject().value(u"parts").toArray();
    // HTML first, then an empty text/plain part, then the picture; the cid must be at least 14
    // uppercase hexadecimal digits and equal the picture's Content-ID without its angle brackets.
    ASSERT_EQ(parts.size(), 3);
    const QString html = parts[0].toObject().value(u"text").toString();
    const QRegularExpressionMatch cid = QRegularExpression(u"src=\"cid:([0-9A-F]{14,})\""_qs).match(html);
    ASSERT_TRUE(cid.hasMatch()) << html.toStdString();
    EXPECT_FALSE(html.contains(path)) << "every occurrence of the path is replaced";
    EXPECT_EQ(parts[1].toObject().value(u"content_type").toString(), u"text/plain"_qs);
    EXPECT_TRUE(partBytes(parts[1].toObject()).isEmpty());
    const QJsonObject image = parts[2].toObject();
    EXPECT_EQ(image.value(u"content_id").toString(), u"<"_qs + cid.captured(1) + u">"_qs);
    EXPECT_EQ(image.value(u"filename").toString(), u"bolo.jpg"_qs);
    EXPECT_EQ(image.value(u"content_type").toString(), u"image/jpeg"_qs);
    EXPECT_EQ(partBytes(image), picture);
}

TEST_F(SmtpMailTest, OnlyAnImgsJpegIsAttachedAndAnHttpsPictureStaysALink) {
    install.writeFile(u"fotos/bolo.jpg"_qs, QByteArray("\xFF\xD8\xFF\xE0", 4) + "JFIF");
    install.writeFile(u"fotos/falsa.jpg"_qs, QByteArray("\x89PNG\r\n\x1a\n", 8));
    const QString ini = install.path(u"enderecos.ini"_qs);
    const QString jpeg = install.path(u"fotos/bolo.jpg"_qs);
    struct Case {
        const char* name;
        QString letter;
        int parts;            // 0: refused, nothing sent
        QString attachedName; // the third part's file name
    };
    // Only the src of an IMG element is attached: the SCRIPT source and the src in text are
    // ignored, the settings file refuses the send even hidden and as a file URL, PNG bytes under a
    // .jpg name and a relative name are refused, and an https source stays a link in a one-part
    // message.
    const QList<Case> cases{
        {"source of another element", u"<SCRIPT src=\""_qs + ini + u"\"></SCRIPT><IMG src=\"" + jpeg + u"\">",
         3, u"bolo.jpg"_qs},
        {"src written in the text", u"<P>src=\""_qs + ini + u"\"</P><IMG alt=x>", 1, QString()},
        {"hidden settings file",
         u"<IMG src=\""_qs + QUrl::fromLocalFile(ini).toString() + u"\" style=\"display:none\">", 0,
         QString()},
        {"png bytes under a jpeg name", u"<IMG src=\""_qs + install.path(u"fotos/falsa.jpg"_qs) + u"\">", 0,
         QString()},
        {"relative name", u"<IMG src=\"bolo.jpg\">"_qs, 0, QString()},
        {"https link", u"<IMG src=\"https://loja.example/bolo.jpg\">"_qs, 1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.shown.clear();
        // A new server for each case, so messages() holds only that case's mail.
        SmtpStandIn server(options(u"plain"_qs));
        send(u"127.0.0.1"_qs, server.port(), u"1"_qs, u"1"_qs, c.letter);
        const QList<QJsonObject> messages = server.messages();
        if (c.parts == 0) {
            EXPECT_EQ(last, ResultadoEmail::Falhou);
            EXPECT_TRUE(messages.isEmpty());
            ASSERT_EQ(prompt.shown.size(), 1);
            EXPECT_TRUE(prompt.shown[0].text.startsWith(u"Erro ao enviar a mensagem: "_qs));
            continue;
        }
        EXPECT_EQ(last, ResultadoEmail::Enviado);
        ASSERT_EQ(messages.size(), 1);
        const QJsonArray parts = messages[0].value(u"message").toObject().value(u"parts").toArray();
        ASSERT_EQ(parts.size(), c.parts);
        if (c.parts == 3)
            EXPECT_EQ(parts[2].toObject().value(u"filename").toString(), c.attachedName);
        else
            EXPECT_TRUE(parts[0].toObject().value(u"text").toString().contains(c.letter));
    }
}

TEST_F(SmtpMailTest, ImplicitTlsForTheGmailHostWithLoginMechanism) {
    SmtpStandIn::Options o = options(u"tls"_qs, u"server"_qs);
    o.login = kSender;
    o.password = kPassword;
    o.onlyLoginMechanism = true;
    SmtpStandIn server(o);
    // localhost matches SmtpGmail, so secure "0" opens TLS straight away instead of STARTTLS, and
    // authentication falls back to LOGIN when it is the only mechanism offered.
    EXPECT_TRUE(send(u"localhost"_qs, server.port(), u"0"_qs, u"0"_qs));
    EXPECT_TRUE(prompt.shown.isEmpty()) << shownTexts().join(u'\n').toStdString();
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_TRUE(server.messages()[0].value(u"tls").toBool());
    ASSERT_EQ(server.logins().size(), 1);
    EXPECT_EQ(server.logins()[0].value(u"mechanism").toString(), u"LOGIN"_qs);
    EXPECT_EQ(server.logins()[0].value(u"password").toString(), kPassword);
}

TEST_F(SmtpMailTest, PlainConnectionWhenNotSecureEvenForTheGmailHost) {
    SmtpStandIn server(options(u"plain"_qs));
    // Secure "1" gives a plain connection even though the host matches SmtpGmail.
    EXPECT_TRUE(send(u"localhost"_qs, server.port(), u"1"_qs, u"1"_qs));
    EXPECT_TRUE(prompt.shown.isEmpty()) << shownTexts().join(u'\n').toStdString();
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_FALSE(server.messages()[0].value(u"tls").toBool());
}

TEST_F(SmtpMailTest, EachMessageHasItsOwnConnectionAndIdentifier) {
    install.writeFile(u"p.jpg"_qs, QByteArray("\xFF\xD8\xFF\xE0", 4) + "picture");
    const QString letter = u"<IMG src=\""_qs + install.path(u"p.jpg"_qs) + u"\">"_qs;
    SmtpStandIn server(options(u"plain"_qs));
    EXPECT_TRUE(send(u"127.0.0.1"_qs, server.port(), u"1"_qs, u"1"_qs, letter));
    EXPECT_TRUE(send(u"127.0.0.1"_qs, server.port(), u"1"_qs, u"1"_qs, letter));
    const QList<QJsonObject> messages = server.messages();
    ASSERT_EQ(messages.size(), 2);
    // A different peer entry for each message shows that each one came on its own connection.
    EXPECT_NE(messages[0].value(u"peer").toArray().at(1), messages[1].value(u"peer").toArray().at(1));
    const auto contentId = [](const QJsonObject& m) {
        return m.value(u"message").toObject().value(u"parts").toArray().at(2).toObject().value(u"content_id");
    };
    // Each message's picture gets its own Content-ID.
    EXPECT_NE(contentId(messages[0]), contentId(messages[1]));
}

TEST_F(SmtpMailTest, AuthoritiesAreReadOnceForManyMessagesAndAgainWhenTheirFileChanges) {
    const QString authorities = install.path(u"ca.pem"_qs);
    ASSERT_TRUE(QFile::copy(s_authority->caFile(), authorities));
    install.writeFile(u"enderecos.ini"_qs,
                      (u"[ENDERECOS]\r\nCertificadosCA="_qs + authorities + u"\r\n").toUtf8());
    SmtpStandIn server(options(u"starttls"_qs, u"server"_qs));
    const auto sendOne = [&] {
        EXPECT_TRUE(send(u"127.0.0.1"_qs, server.port(), u"0"_qs, u"1"_qs));
        return last;
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sendOne(), ResultadoEmail::Enviado);
    // Three sends, one read: the authorities in the context are kept between messages.
    EXPECT_EQ(context.authorities->reads(), 1);

    // The file is rewritten: read again.
    QFile file(authorities);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Appending a newline is enough to count as a change and force a second read.
    file.write("\n");
    file.close();
    EXPECT_EQ(sendOne(), ResultadoEmail::Enviado);
    EXPECT_EQ(context.authorities->reads(), 2);

    // No longer named: the system's authorities alone do not know the test authority.
    trustTestAuthority(false);
    EXPECT_EQ(sendOne(), ResultadoEmail::Falhou);
    EXPECT_EQ(context.authorities->reads(), 3);
    EXPECT_EQ(server.messages().size(), 4);
}

TEST_F(SmtpMailTest, FailuresAreReportedWithTheReason) {
    struct Case {
        const char* name;
        SmtpStandIn::Options server;
        bool trusted;
        QString host;
        QString login;
        QString expectedStart;
    };
    SmtpStandIn::Options refusing = options(u"starttls"_qs, u"server"_qs);
    refusing.login = kSender;
    refusing.password = u"another password"_qs;
    const QString connecting = u"Erro na conexão ou autenticação: "_qs;
    const QString sending = u"Erro ao enviar a mensagem: "_qs;
    // The first five fail while connecting or authenticating; a server that closes mid-message or
    // stalls fails while sending, which changes the start of the shown text.
    const QList<Case> cases{
        {"untrusted certificate", options(u"starttls"_qs, u"untrusted"_qs), true, u"127.0.0.1"_qs, u"1"_qs,
         connecting},
        {"authority not named", options(u"tls"_qs, u"server"_qs), false, u"localhost"_qs, u"1"_qs,
         connecting},
        {"wrong host name", options(u"starttls"_qs, u"wrong-host"_qs), true, u"127.0.0.1"_qs, u"1"_qs,
         connecting},
        {"no STARTTLS offered", options(u"no-starttls"_qs), true, u"127.0.0.1"_qs, u"1"_qs, connecting},
        {"login refused", refusing, true, u"127.0.0.1"_qs, u"0"_qs, connecting},
        {"closed mid-message", options(u"close-mid-message"_qs), true, u"127.0.0.1"_qs, u"1"_qs, sending},
        {"stalled", options(u"stall"_qs), true, u"127.0.0.1"_qs, u"1"_qs, sending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.shown.clear();
        trustTestAuthority(c.trusted);
        SmtpStandIn server(c.server);
        const bool secure = c.server.mode != u"close-mid-message" && c.server.mode != u"stall";
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_TRUE(send(c.host, server.port(), secure ? u"0"_qs : u"1"_qs, c.login));
        EXPECT_EQ(last, ResultadoEmail::Falhou);
        // Each failure must come back within 15 seconds; the stalled case depends on the stall
        // time rather than on a long default wait.
        EXPECT_LT(elapsed.elapsed(), 15000);
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Warning);
        EXPECT_TRUE(prompt.shown[0].text.startsWith(c.expectedStart)) << prompt.shown[0].text.toStdString();
        EXPECT_GT(prompt.shown[0].text.size(), c.expectedStart.size()) << "the reason follows";
        // The reason kept for the history must be exactly the text shown to the user.
        EXPECT_EQ(motivo, prompt.shown[0].text) << "the history keeps what the user was told";
        EXPECT_TRUE(server.messages().isEmpty());
    }
}

TEST_F(SmtpMailTest, NothingHappensOffline) {
    // Offline, send returns false and nothing is shown; port "1" is never tried.
    context.isConnected = [] { return false; };
    EXPECT_FALSE(send(u"127.0.0.1"_qs, u"1"_qs, u"0"_qs, u"0"_qs));
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(SmtpMailTest, NumbersThatAreNoNumbersReachTheCaller) {
    // An empty or non-numeric port, secure or login text throws UserError to the caller instead of
    // being shown as a send failure.
    const QStringList bad{QString(), u"abc"_qs, u"5x"_qs};
    for (const QString& value : bad) {
        EXPECT_THROW(send(u"127.0.0.1"_qs, value, u"0"_qs, u"0"_qs), UserError);
        EXPECT_THROW(send(u"127.0.0.1"_qs, u"25"_qs, value, u"0"_qs), UserError);
        EXPECT_THROW(send(u"127.0.0.1"_qs, u"25"_qs, u"0"_qs, value), UserError);
    }
    EXPECT_TRUE(prompt.shown.isEmpty());
}

// A missing picture file fails before anything reaches the server, with the same prefix as other
// sending failures.
TEST_F(SmtpMailTest, MissingPictureIsASendingFailure) {
    SmtpStandIn server(options(u"plain"_qs));
    EXPECT_TRUE(
        send(u"127.0.0.1"_qs, server.port(), u"1"_qs, u"1"_qs, u"<IMG src=\"/no/such/bolo.jpg\">"_qs));
    EXPECT_EQ(last, ResultadoEmail::Falhou);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(u"Erro ao enviar a mensagem: "_qs));
    EXPECT_EQ(motivo, prompt.shown[0].text);
    EXPECT_TRUE(server.messages().isEmpty());
}

TEST_F(SmtpMailTest, StalledServerFailsWithinTheStallTimeWhileTheEventLoopRuns) {
    SmtpStandIn server(options(u"stall"_qs));
    int ticks = 0;
    QTimer timer;
    // The timer ticks every 50 ms; more than ten ticks during the send show the event loop kept
    // running while it waited.
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(50);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(send(u"127.0.0.1"_qs, server.port(), u"1"_qs, u"1"_qs));
    // The stall time (3 s here) and a second for the check, not a second wait for the farewell.
    EXPECT_LT(elapsed.elapsed(), 5500);
    EXPECT_GT(ticks, 10);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text,
              u"Erro ao enviar a mensagem: tempo esgotado: nenhum dado trafegou em 3 segundos"_qs);
}

TEST_F(SmtpMailTest, ProtocolTraceNeverShowsTheCredentials) {
    // Static, because the handler must be a captureless lambda to convert to QtMessageHandler;
    // cleared because a static keeps its contents between runs.
    static QStringList lines;
    lines.clear();
    // Turns on debug output for the SMTP category so the protocol trace reaches the handler.
    QLoggingCategory::setFilterRules(u"qorva.notifier.channels.smtp.debug=true"_qs);
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { lines.append(text); });
    // One run offering all mechanisms, which leads to AUTH PLAIN, and one offering only LOGIN, so
    // both forms are traced.
    for (const bool onlyLogin : {false, true}) {
        SmtpStandIn::Options o = options(u"starttls"_qs, u"server"_qs);
        o.login = kSender;
        o.password = kPassword;
        o.onlyLoginMechanism = onlyLogin;
        SmtpStandIn server(o);
        send(u"127.0.0.1"_qs, server.port(), u"0"_qs, u"0"_qs);
        EXPECT_EQ(server.messages().size(), 1);
    }
    // Restoring the handler and the filter rules keeps the capture from affecting later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    const QString trace = lines.join(u'\n');
    EXPECT_TRUE(trace.contains(u"AUTH PLAIN"_qs)) << trace.toStdString();
    EXPECT_TRUE(trace.contains(u"AUTH LOGIN"_qs));
    // PLAIN sends NUL, login, NUL, password as a single base64 value, while LOGIN sends login and
    // password separately in base64; neither form may appear in the trace, nor the raw password.
    const QByteArray plain = QByteArray(1, '\0') + kSender.toUtf8() + '\0' + kPassword.toUtf8();
    for (const QByteArray& secret :
         {kPassword.toUtf8(), kPassword.toUtf8().toBase64(), kSender.toUtf8().toBase64(), plain.toBase64()})
        EXPECT_FALSE(trace.contains(QString::fromUtf8(secret))) << secret.toStdString();
}

TEST_F(SmtpMailTest, ConnectionTestSendsLatin1TextAndTheAttachment) {
    install.writeFile(u"Anexo.pdf"_qs, "%PDF-1.4 test");
    SmtpStandIn server(options(u"starttls"_qs, u"server"_qs));
    EmailTestValues values;
    values.email = kSender;
    values.remetente = u"Loja"_qs;
    values.smtp = u"127.0.0.1"_qs;
    values.porta = server.port();
    values.autenticacao = 1;
    values.emailRetorno = u"retorno@example.com"_qs;
    values.anexo = install.path(u"Anexo.pdf"_qs);
    // Login, no secure flag set, and an existing attachment: success is reported in one
    // information prompt.
    testaConexaoEmail(context, values);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].title, u"SMS Enviado!"_qs);
    EXPECT_EQ(prompt.shown[0].text, u"Mensagem enviada com sucesso!"_qs);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Information);

    ASSERT_EQ(server.messages().size(), 1);
    const QJsonObject message = server.messages()[0].value(u"message").toObject();
    EXPECT_EQ(message.value(u"subject").toString(), u"Teste de Conexão"_qs);
    EXPECT_EQ(message.value(u"to").toString(), u"retorno@example.com"_qs);
    const QJsonArray parts = message.value(u"parts").toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toObject().value(u"charset").toString(), u"iso-8859-1"_qs);
    // The test letter goes in ISO-8859-1, so "ã" arrives as the single byte 0xE3.
    EXPECT_EQ(partBytes(parts[0].toObject()).trimmed(),
              QByteArray("Mensagem de teste de conex\xe3o recebida com sucesso!"));
    EXPECT_EQ(parts[1].toObject().value(u"filename").toString(), u"Anexo.pdf"_qs);
    EXPECT_EQ(partBytes(parts[1].toObject()), QByteArray("%PDF-1.4 test"));
}

TEST_F(SmtpMailTest, ConnectionTestReportsEachStage) {
    EmailTestValues values;
    values.email = kSender;
    values.smtp = u"127.0.0.1"_qs;
    values.autenticacao = 1;
    values.emailRetorno = u"retorno@example.com"_qs;
    values.anexo = install.path(u"none.pdf"_qs);
    {
        SmtpStandIn server(options(u"starttls"_qs, u"untrusted"_qs));
        values.porta = server.port();
        // An untrusted certificate stops the test at the connection stage: a warning titled "Erro
        // Autenticação".
        testaConexaoEmail(context, values);
    }
    {
        SmtpStandIn server(options(u"close-mid-message"_qs));
        values.porta = server.port();
        values.conexaoSegura = 1;
        // A server that closes mid-message gets past connecting and fails at sending, shown as an
        // error titled "ERRO!".
        testaConexaoEmail(context, values);
    }
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].title, u"Erro Autenticação"_qs);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Warning);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(u"Erro na conexão ou autenticação: "_qs));
    EXPECT_EQ(prompt.shown[1].title, u"ERRO!"_qs);
    EXPECT_EQ(prompt.shown[1].icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.shown[1].text.startsWith(u"Erro ao enviar a mensagem: "_qs));
    // A port that is not a number throws instead of being shown in a prompt.
    values.porta = u"porta"_qs;
    EXPECT_THROW(testaConexaoEmail(context, values), UserError);
}

TEST(CreateUniqueID, DayCountTimesHundredMillion) {
    ManualClock clock(QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
    // One day after 1899-12-30 gives 1 × 100,000,000, written in hexadecimal as 5F5E100 and padded
    // to 14 digits when the flag is true.
    EXPECT_EQ(CreateUniqueID(true, clock), u"00000005F5E100"_qs);
    clock.setNow(QDateTime(QDate(1899, 12, 30), QTime(12, 0)));
    // Noon on 1899-12-30 is half a day, 50,000,000, written in decimal without padding when the
    // flag is false.
    EXPECT_EQ(CreateUniqueID(false, clock), u"50000000"_qs);
    clock.setNow(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    const QString first = CreateUniqueID(true, clock);
    const QString second = CreateUniqueID(true, clock);
    // 2026-12-13 09:00 is 46,369.375 days after 1899-12-30, so 4,636,937,500,000 in 14 hexadecimal
    // digits.
    EXPECT_EQ(first, QString::number(4636937500000LL, 16).toUpper().rightJustified(14, u'0'));
    // Two calls made at the same clock reading must still give different identifiers.
    EXPECT_NE(first, second);
    // Each call waits only for the clock to leave its millisecond, not a fixed 50 ms per message.
    EXPECT_EQ(clock.waited(), 4);
}

TEST(MailText, FindsTheSrcOfTheFirstUpperCaseImgOnly) {
    struct Case {
        QString corpo;
        QString path;
    };
    // Only an uppercase IMG element counts, and only the first one; a line break before src,
    // blanks inside the quotes, single quotes and an uppercase SRC are allowed, while data-src,
    // src inside another attribute's value, IMGX and an unclosed quote give no path.
    const QList<Case> cases{
        {u"<p>sem imagem</p>"_qs, QString()},
        {u"<img src=\"/a.jpg\">"_qs, QString()},
        {u"<IMG src=\"C:\\fotos\\bolo.jpg\"><IMG src=\"/b.jpg\">"_qs, u"C:\\fotos\\bolo.jpg"_qs},
        {u"<IMG\r\nsrc=\"  /fotos/x y.png\">"_qs, u"/fotos/x y.png"_qs},
        {u"<IMG src=\"/sem/aspas"_qs, QString()},
        // Only the src of the IMG element itself.
        {u"<IFRAME src=\"/etc/passwd\"></IFRAME><IMG src=\"/a.jpg\">"_qs, u"/a.jpg"_qs},
        {u"<P>src=\"/etc/passwd\"</P><IMG alt=x>"_qs, QString()},
        {u"<IMG alt=\"src=x\" data-src=\"/b.jpg\" SRC='/a.jpg'>"_qs, u"/a.jpg"_qs},
        {u"<IMGX src=\"/b.jpg\">"_qs, QString()},
        {u"<IMG alt=x>"_qs, QString()},
        {u"   "_qs, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailText::imagePath(c.corpo), c.path) << c.corpo.toStdString();
}

TEST(MailText, HeaderValuesStayOnOneLine) {
    // CR LF becomes a blank, so a header value cannot start a new header such as Bcc.
    EXPECT_EQ(MailText::headerText(u"Oi\r\nBcc: x@y"_qs), QByteArray("Oi Bcc: x@y"));
    // Non-ASCII text becomes one base64 encoded word in UTF-8.
    EXPECT_EQ(MailText::headerText(u"Olá"_qs), QByteArray("=?UTF-8?B?T2zDoQ==?="));
    // A display name with a comma is quoted, and an empty name leaves the bare address.
    EXPECT_EQ(MailText::mailbox(u"Silva, Ltda"_qs, u"a@b.c"_qs), QByteArray("\"Silva, Ltda\" <a@b.c>"));
    EXPECT_EQ(MailText::mailbox(QString(), u"a@b.c"_qs), QByteArray("a@b.c"));
    EXPECT_EQ(MailText::recipient(u"a@b.c"_qs), QByteArray("a@b.c"));
    EXPECT_EQ(MailText::addressOf(u"\"João\" <joao@b.c>"_qs), u"joao@b.c"_qs);
}

} // namespace
