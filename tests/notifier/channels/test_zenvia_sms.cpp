/*
 * Tests SMS sending against a local HTTPS server whose certificate comes from a test certificate
 * authority. The suite creates the authority and the server once, and all tests share them. Each
 * test notes how many requests the server has logged, clears its scripted answers, and writes
 * `enderecos.ini` so the SMS address points at the server. Scripted answers make the server return
 * chosen statuses and bodies, redirect, or stall. The tests then check what the caller returns,
 * what the user is shown, what the server received and what is left in the settings files.
 */
#include "PrintQString.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"
#include "TestAuthority.h"
#include "ZenviaAnswers.h"
#include "ZenviaStandIn.h"

#include "common/platform/Clock.h"
#include "common/platform/IniFile.h"
#include "common/platform/UserError.h"
#include "notifier/channels/ChannelContext.h"
#include "notifier/channels/ConnectionTests.h"
#include "notifier/channels/SmsStatus.h"
#include "notifier/channels/ZenviaRequests.h"
#include "notifier/channels/ZenviaSms.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kAccount = u"loja.conta"_qs;
// The password has a non-ASCII letter and a blank, so the credentials the server checks are sent
// without loss.
const QString kPassword = u"senhaç 1"_qs;

class ZenviaSmsTest : public ::testing::Test {
protected:
    // The authority is built first because the server is started with its certificate and key.
    // Teardown releases them in the reverse order.
    static void SetUpTestSuite() {
        s_authority = std::make_unique<TestAuthority>();
        s_server = std::make_unique<ZenviaStandIn>(s_authority->cert(u"server"_qs),
                                                   s_authority->key(u"server"_qs), kAccount, kPassword);
    }
    static void TearDownTestSuite() {
        s_server.reset();
        s_authority.reset();
    }

    // The server outlives each test, so its request log keeps growing. Recording its size here
    // lets `newRequests` return only this test's requests. The empty script drops answers left
    // over from an earlier test.
    void SetUp() override {
        m_seen = s_server->requests().size();
        s_server->script({});
        writeAddresses(s_server->base() + u"/"_qs, true);
    }

    // Without `trusted`, the `CertificadosCA` line is left out, so the server's certificate cannot
    // be verified.
    void writeAddresses(const QString& sms, bool trusted) {
        QString ini = u"[ENDERECOS]\r\nSMS="_qs + sms + u"\r\n"_qs;
        if (trusted)
            ini += u"CertificadosCA=" + s_authority->caFile() + u"\r\n";
        install.writeFile(u"enderecos.ini"_qs, ini.toUtf8());
    }

    // Requests that reached the stand-in during this test.
    QList<QJsonObject> newRequests() const { return s_server->requests().mid(m_seen); }

    // The URL argument is not the one used; the request reaches the address written to
    // `enderecos.ini`, as the path checks below show. The failure reason is cleared first so a
    // reason from an earlier call cannot leak into this one.
    QString batch(const QString& mensagens) {
        falha.clear();
        return EnviaSMS(context, u"https://ignored.example/x"_qs, u"12345"_qs, kAccount, kPassword, mensagens,
                        3, &falha);
    }

    // Why the provider refused the last batch, as the user was shown it.
    QString falha;

    static std::unique_ptr<TestAuthority> s_authority;
    static std::unique_ptr<ZenviaStandIn> s_server;
    qsizetype m_seen = 0;
    TempInstall install;
    ScriptedPrompt prompt;
    SystemClock clock;
    ChannelContext context{prompt, clock, install.folder(), {}, 5, 2};
};

std::unique_ptr<TestAuthority> ZenviaSmsTest::s_authority;
std::unique_ptr<ZenviaStandIn> ZenviaSmsTest::s_server;

// Each message object is followed by a comma, and `RemoveAcento` runs over the joined list before
// sending.
TEST_F(ZenviaSmsTest, BatchGoesOutAsOneCheckedRequestAndItsAnswerIsSummarised) {
    const QDate today(2026, 12, 13);
    const QStringList texts{u"Parabéns, João!"_qs, u"Diga \"oi\"\r\nC:\\pasta"_qs, u"Feliz aniversário"_qs};
    QString list;
    for (int i = 0; i < texts.size(); ++i)
        list += ZenviaRequests::messageObject(u"Loja Ação"_qs, u"1198765432"_qs + QString::number(i), today,
                                              texts[i], 42 + i) +
                u","_qs;
    const QString answer = batch(RemoveAcento(list));
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_TRUE(falha.isEmpty());
    EXPECT_EQ(answer, exampleAnswer());
    // The summary totals the counts in the answer: 2 + 1 + 9 = 12 SMS.
    EXPECT_EQ(RetornaStatus(answer).texto,
              u"Foram enviados 12 SMS!\r\r"
              u"Quantidade: 2     Status:  Mensagem enviada\r"
              u"Quantidade: 1     Status:  Conteúdo da mensagem vazia\r"
              u"Quantidade: 9     Status:  Data de agendamento inválida ou incorreta\r"_qs);

    const QList<QJsonObject> requests = newRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value(u"path").toString(), u"/services/send-sms-multiple"_qs);
    // An empty `problems` list means the server found nothing wrong with the request it received.
    EXPECT_EQ(requests[0].value(u"problems").toArray(), QJsonArray())
        << QJsonDocument(requests[0]).toJson().toStdString();
    const QJsonObject request =
        requests[0].value(u"body").toObject().value(u"sendSmsMultiRequest").toObject();
    EXPECT_EQ(request.value(u"aggregateId").toInt(), 12345);
    const QJsonArray messages = request.value(u"sendSmsRequestList").toArray();
    ASSERT_EQ(messages.size(), 3);
    // Accents were removed from both the text and the sender, while quotes, CR/LF and backslashes
    // survived the JSON encoding.
    EXPECT_EQ(messages[0].toObject().value(u"msg").toString(), u"Parabens, Joao!"_qs);
    EXPECT_EQ(messages[0].toObject().value(u"from").toString(), u"Loja Acao"_qs);
    EXPECT_EQ(messages[1].toObject().value(u"msg").toString(), u"Diga \"oi\"\r\nC:\\pasta"_qs);
    // The third message has index 2, so its id is 42 + 2 = 44. The number gets `55` in front of
    // `1198765432` followed by `2`.
    EXPECT_EQ(messages[2].toObject().value(u"id").toString(), u"44"_qs);
    EXPECT_EQ(messages[2].toObject().value(u"to").toString(), u"5511987654322"_qs);
    EXPECT_EQ(messages[2].toObject().value(u"schedule").toString(), u"2026-12-13T00:00:00.000Z"_qs);
}

// A refused batch returns empty. The body is shown after a fixed lead-in, and `falha` holds the
// same text.
TEST_F(ZenviaSmsTest, ErrorStatusShowsTheAnswerAndLeavesTheBoxEmpty) {
    s_server->script({QJsonObject{{u"status"_qs, 401}, {u"body"_qs, u"{\"error\":\"Não autorizado\"}"_qs}}});
    EXPECT_EQ(batch(u"{},"_qs), QString());
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, u"Erro ao enviar SMS: {\"error\":\"Não autorizado\"}"_qs);
    EXPECT_EQ(falha, prompt.shown[0].text) << "the history gives the same reason";
    EXPECT_FALSE(RetornaStatus(QString()).ok);
}

// The second logged request has no problems either, so the body was sent again to the redirect
// target.
TEST_F(ZenviaSmsTest, RedirectIsFollowedWithTheBody) {
    s_server->script({QJsonObject{{u"redirect"_qs, u"/services/send-sms-multiple"_qs}},
                      QJsonObject{{u"status"_qs, 200}, {u"body"_qs, batchAnswer({u"000"_qs})}}});
    EXPECT_EQ(batch(ZenviaRequests::messageObject(u"L"_qs, u"11987654321"_qs, QDate(2026, 1, 1), u"m"_qs, 1) +
                    u","_qs),
              batchAnswer({u"000"_qs}));
    const QList<QJsonObject> requests = newRequests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].value(u"problems").toArray(), QJsonArray());
}

// Connection failures surface as `UserError`, not as prompts, and each must come within 5 seconds.
// In the stall case, the server stalls for 6 seconds and the error text must name the 2-second
// idle limit.
TEST_F(ZenviaSmsTest, FailuresToReachTheProviderReachTheCaller) {
    struct Case {
        const char* name;
        QString address;
        bool trusted;
        QJsonArray answers;
        QString reasonPart;
    };
    const QList<Case> cases{
        {"authority not named", s_server->base(), false, {}, u"certificate"_qs},
        {"plain http", u"http://127.0.0.1:9"_qs, true, {}, u"https"_qs},
        {"stall",
         s_server->base(),
         true,
         {QJsonObject{{u"stall"_qs, 6}}},
         u"nenhum dado trafegou em 2 segundos"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAddresses(c.address, c.trusted);
        s_server->script(c.answers);
        QElapsedTimer elapsed;
        elapsed.start();
        try {
            batch(u"{},"_qs);
            ADD_FAILURE() << "no error";
        } catch (const UserError& e) {
            EXPECT_TRUE(e.text().contains(c.reasonPart)) << e.text().toStdString();
        }
        EXPECT_LT(elapsed.elapsed(), 5000);
        EXPECT_TRUE(prompt.shown.isEmpty());
    }
    // Clears the stall answer so it cannot reach a later test.
    s_server->script({});
}

// Runs the single test send. The settings file is seeded with `IDSMS` 41, and each send moves that
// counter forward and uses the new value as the message id.
class SmsTestRequest : public ZenviaSmsTest {
protected:
    void SetUp() override {
        ZenviaSmsTest::SetUp();
        IniFile::write(settings(), u"SMS"_qs, u"IDSMS"_qs, u"41"_qs);
        values.url = s_server->base() + u"/services/send-sms"_qs;
        // Blanks are added around the account and password so the test shows they do not stop the
        // send from succeeding.
        values.conta = u"  "_qs + kAccount + u" "_qs;
        values.senha = kPassword + u" "_qs;
        values.campanha = u"12345"_qs;
        values.celular = u"(11)987654321"_qs;
        values.protocoloSSL = 0;
        // The batch address must not matter to the test.
        writeAddresses(u"https://127.0.0.1:9"_qs, true);
    }
    QString settings() const { return install.path(u"confNotificacao.ini"_qs); }

    SmsTestValues values;
};

TEST_F(SmsTestRequest, SendsTheTestAndShowsItsStatus) {
    testaEnvioSMS(context, values);
    EXPECT_EQ(IniFile::read(settings(), u"SMS"_qs, u"IDSMS"_qs), u"42"_qs);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Information);
    EXPECT_EQ(prompt.shown[0].text, u"000 - Mensagem enviada"_qs);

    const QList<QJsonObject> requests = newRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value(u"path").toString(), u"/services/send-sms"_qs);
    EXPECT_EQ(requests[0].value(u"problems").toArray(), QJsonArray())
        << QJsonDocument(requests[0]).toJson().toStdString();
    const QJsonObject test = requests[0].value(u"body").toObject().value(u"sendSmsRequest").toObject();
    EXPECT_EQ(test.value(u"id").toString(), u"42"_qs);
    EXPECT_EQ(test.value(u"aggregateId").toString(), u"12345"_qs);
    // Only `55` is put in front of the number; the parentheses are kept as typed.
    EXPECT_EQ(test.value(u"to").toString(), u"55(11)987654321"_qs);
}

// Three scripted answers are used in turn: a 500 with a plain body, a 200 with a detail code, and
// a 200 without one. The first two are shown to the user, and the third throws.
TEST_F(SmsTestRequest, AnswersAndSettingsThatAreNoNumbers) {
    s_server->script(
        {QJsonObject{{u"status"_qs, 500}, {u"body"_qs, u"falha interna"_qs}},
         QJsonObject{{u"status"_qs, 200}, {u"body"_qs, u"{\"sendSmsResponse\":{\"detailCode\":\"015\"}}"_qs}},
         QJsonObject{{u"status"_qs, 200}, {u"body"_qs, u"{\"sendSmsResponse\":{}}"_qs}}});
    testaEnvioSMS(context, values);
    testaEnvioSMS(context, values);
    EXPECT_THROW(testaEnvioSMS(context, values), UserError);
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].text, u"falha interna"_qs);
    EXPECT_EQ(prompt.shown[1].text, u"015 - Data de agendamento inválida ou incorreta"_qs);
    // The counter went 41 → 42 → 43 → 44, so the call that threw also used up an id.
    EXPECT_EQ(IniFile::read(settings(), u"SMS"_qs, u"IDSMS"_qs), u"44"_qs);

    // An id that is not a number throws before anything is sent, so the request count stays the
    // same.
    IniFile::write(settings(), u"SMS"_qs, u"IDSMS"_qs, u"x1"_qs);
    const qsizetype before = newRequests().size();
    EXPECT_THROW(testaEnvioSMS(context, values), UserError);
    EXPECT_EQ(newRequests().size(), before);
    s_server->script({});
}

} // namespace
