/*
 * Unit tests for the SMS channel's text routines: the code-to-message table, the summary that
 * RetornaStatus builds from a batch answer, padding and accent stripping, the member search and
 * the order-keeping JSON reader, and the request bodies and headers built for the provider.
 * Answers come from the batch answer builders, so they have the provider's indentation and CR LF
 * line ends. Request bodies are checked through parsed(), which uses QJsonDocument, a reader
 * separate from the one under test.
 */
#include "PrintQString.h"
#include "ZenviaAnswers.h"

#include "notifier/channels/OrderedJson.h"
#include "notifier/channels/SmsStatus.h"
#include "notifier/channels/ZenviaRequests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(RetornoZenvia, CoversTheWholeTable) {
    // These are all the codes the table is expected to know; each must come back prefixed by
    // itself padded to three digits, so 2 gives "002 - ".
    const QList<int> codes{0,   2,   10,  11,  12,  13,  14,  15,  16,  17,  18,  21,  80,
                           100, 110, 111, 120, 130, 131, 132, 133, 134, 135, 136, 140, 141,
                           145, 150, 160, 161, 162, 170, 171, 172, 180, 190, 200, 210, 240,
                           241, 242, 300, 301, 400, 900, 901, 990, 998, 999};
    for (const int code : codes) {
        const QString text = RetornoZenvia(code);
        EXPECT_TRUE(text.startsWith(QStringLiteral("%1 - ").arg(code, 3, 10, QLatin1Char('0'))))
            << text.toStdString();
    }
    EXPECT_EQ(RetornoZenvia(0), u"000 - Mensagem enviada"_qs);
    EXPECT_EQ(RetornoZenvia(13), u"013 - Número móvel \"para\" incorreto ou incompleto"_qs);
    EXPECT_EQ(RetornoZenvia(18), u"018 - Campo \"de\" inválido"_qs);
    EXPECT_EQ(RetornoZenvia(990), u"990 - Limite de conta atingido - Entre em contato com o suporte"_qs);
    // Codes outside the table, including negatives and four-digit values, give an empty string
    // rather than a generic text.
    for (const int unknown : {1, 5, 19, 1000, -1})
        EXPECT_EQ(RetornoZenvia(unknown), QString()) << unknown;
}

TEST(RetornaStatus, SummarisesTheProvidersExample) {
    const ResumoStatus resumo = RetornaStatus(exampleAnswer());
    ASSERT_TRUE(resumo.ok) << resumo.texto.toStdString();
    // The example holds 000 twice, 015 nine times and 010 once; the expected lines come in
    // ascending code order (000, 010, 015), not in order of first appearance. Lines end with a
    // single CR, and the count is widened to five characters, so 2 becomes "2    ".
    EXPECT_EQ(resumo.texto, u"Foram enviados 12 SMS!\r\r"
                            u"Quantidade: 2     Status:  Mensagem enviada\r"
                            u"Quantidade: 1     Status:  Conteúdo da mensagem vazia\r"
                            u"Quantidade: 9     Status:  Data de agendamento inválida ou incorreta\r"_qs);
}

// Code 005 is not in the table, so its line ends right after "Status: " while the count and ok are
// still set.
TEST(RetornaStatus, UnknownCodeEndsAfterStatus) {
    const ResumoStatus resumo = RetornaStatus(batchAnswer({u"005"_qs}));
    ASSERT_TRUE(resumo.ok);
    EXPECT_EQ(resumo.texto, u"Foram enviados 1 SMS!\r\rQuantidade: 1     Status: \r"_qs);
}

// An empty response list is a valid answer: the header line with zero and nothing else.
TEST(RetornaStatus, EmptyListAddsNoLine) {
    const ResumoStatus resumo = RetornaStatus(batchAnswer({}));
    ASSERT_TRUE(resumo.ok) << resumo.texto.toStdString();
    EXPECT_EQ(resumo.texto, u"Foram enviados 0 SMS!\r\r"_qs);
}

TEST(RetornaStatus, WrapperIsFoundWhateverItsBlanks) {
    // Each layout changes only the blanks, tabs and line ends around the colon and brace, so the
    // summary must not depend on the exact spelling batchAnswer produces.
    const QStringList layouts{u"\"sendSmsMultiResponse\" : {"_qs, u"\"sendSmsMultiResponse\":{"_qs,
                              u"\"sendSmsMultiResponse\":\r\n  {"_qs, u"\"sendSmsMultiResponse\"\t:\n{"_qs};
    for (const QString& layout : layouts) {
        QString answer = batchAnswer({u"000"_qs});
        answer.replace(u"\"sendSmsMultiResponse\": {"_qs, layout);
        const ResumoStatus resumo = RetornaStatus(answer);
        ASSERT_TRUE(resumo.ok) << resumo.texto.toStdString();
        EXPECT_TRUE(resumo.texto.startsWith(u"Foram enviados 1 SMS!"_qs)) << layout.toStdString();
    }
}

TEST(RetornaStatus, UnreadableAnswersAreReported) {
    // In order: no text, no JSON, the list as an object, list items that are not objects, a
    // detailCode that is not a number, and text cut inside a string.
    const QStringList answers{
        QString(),
        u"<html>Bad Gateway</html>"_qs,
        u"{\"sendSmsMultiResponse\": {\"sendSmsResponseList\": {}}}"_qs,
        u"{\"sendSmsMultiResponse\": {\"sendSmsResponseList\": [1, 2]}}"_qs,
        batchAnswer({u"abc"_qs}),
        u"{\"sendSmsMultiResponse\": {\"sendSmsResponseList\": [{\"detailCode\": \"0"_qs,
    };
    for (const QString& answer : answers) {
        const ResumoStatus resumo = RetornaStatus(answer);
        EXPECT_FALSE(resumo.ok) << answer.toStdString();
        EXPECT_TRUE(resumo.texto.startsWith(u"Erro ao retornar status: "_qs)) << resumo.texto.toStdString();
        // The prefix "Erro ao retornar status: " is 25 characters long, so this requires at least
        // one character of reason after it.
        EXPECT_GT(resumo.texto.size(), 25) << "the reason follows";
    }
}

// RPad pads on the right to exactly the width and cuts longer text; a width of zero gives an empty
// string.
TEST(RPad, WidensAndCuts) {
    EXPECT_EQ(RPad(u"2"_qs, u' ', 5), u"2    "_qs);
    EXPECT_EQ(RPad(u"123456"_qs, u' ', 5), u"12345"_qs);
    EXPECT_EQ(RPad(QString(), u'*', 3), u"***"_qs);
    EXPECT_EQ(RPad(u"abc"_qs, u' ', 0), QString());
}

TEST(RemoveAcento, BestFitToAscii) {
    EXPECT_EQ(RemoveAcento(u"Parabéns, João! Ação à vovó; ÇÃÕÜ"_qs), u"Parabens, Joao! Acao a vovo; CAOU"_qs);
    // Characters with no plain ASCII form each become one "?", and the emoji counts as one even
    // though it takes two UTF-16 units.
    EXPECT_EQ(RemoveAcento(u"ß€😀 ok"_qs), u"??? ok"_qs);
    // Quotes, backslashes and JSON escapes pass through untouched, so stripping accents from a
    // JSON body cannot break it.
    EXPECT_EQ(RemoveAcento(u"{\"msg\":\"a\\\"b\\n\"}"_qs), u"{\"msg\":\"a\\\"b\\n\"}"_qs);
}

TEST(GetCamposJsonString, FindsTheFirstMemberDepthFirst) {
    const QString answer = u"{\"sendSmsResponse\":{\"statusCode\":\"00\",\"detailCode\":\"000\"}}"_qs;
    EXPECT_EQ(getCamposJsonString(answer, u"detailCode"_qs), u"000"_qs);
    // The name match ignores case and surrounding blanks, and a numeric value comes back as its
    // text.
    EXPECT_EQ(getCamposJsonString(u"{\" DetailCode \": 15}"_qs, u"detailcode"_qs), u"15"_qs);
    // An object is searched before the walk goes on; arrays are not entered.
    EXPECT_EQ(getCamposJsonString(u"{\"a\":{\"x\":\"inner\"},\"x\":\"outer\"}"_qs, u"x"_qs), u"inner"_qs);
    EXPECT_EQ(getCamposJsonString(u"{\"list\":[{\"x\":\"in array\"}],\"x\":\"after\"}"_qs, u"x"_qs),
              u"after"_qs);
    // With a repeated name the first occurrence wins: "a" gives "2", not "3".
    EXPECT_EQ(getCamposJsonString(u"{\"b\":\"1\",\"a\":\"2\",\"a\":\"3\"}"_qs, u"a"_qs), u"2"_qs);
    // Empty text, non-JSON text, a top-level array and a missing member all give an empty string,
    // never an error.
    for (const QString& none : {QString(), u"not json"_qs, u"[1]"_qs, u"{\"other\":1}"_qs})
        EXPECT_EQ(getCamposJsonString(none, u"detailCode"_qs), QString()) << none.toStdString();
}

TEST(OrderedJson, KeepsOrderAndRejectsBrokenText) {
    const auto value = parseOrderedJson(u" {\"z\":1,\"a\":[true,null,\"\\u00e9\\n\"],\"m\":{}} "_qs);
    ASSERT_TRUE(value);
    ASSERT_EQ(value->members.size(), 3u);
    EXPECT_EQ(value->members[0].name, u"z"_qs);
    EXPECT_EQ(value->members[1].value.items[2].text, u"é\n"_qs);
    QString error;
    for (const QString& broken :
         {u"{"_qs, u"{\"a\" 1}"_qs, u"[1,]"_qs, u"01"_qs, u"\"a\nb\""_qs, u"{} x"_qs, QString(300, u'[')}) {
        EXPECT_FALSE(parseOrderedJson(broken, &error)) << broken.toStdString();
        EXPECT_TRUE(error.startsWith(u"JSON inválido"_qs));
    }
}

// The bodies are read by a JSON reader of its own, so escaping faults show.
QJsonObject parsed(const QString& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    // EXPECT rather than ASSERT, so an unreadable body still returns an empty object and the
    // checks after it fail with their own messages.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << body.toStdString();
    return document.object();
}

TEST(ZenviaRequests, BatchBodyWithAwkwardText) {
    // The text holds a quote, CR LF, a backslash, a tab and the control character U+0001, each of
    // which needs escaping in JSON.
    const QString msg = u"Diga \"olá\"\r\nC:\\pasta\ttab \u0001"_qs;
    // Each object is followed by a comma, the last one too; the two-item count checked at the end
    // shows the body is still a valid array.
    const QString list =
        ZenviaRequests::messageObject(u"Loja \"X\""_qs, u"11987654321"_qs, QDate(2026, 12, 13), msg, 42) +
        u","_qs +
        ZenviaRequests::messageObject(u"Loja"_qs, u"21912345678"_qs, QDate(2026, 12, 13), u"b"_qs, 43) +
        u","_qs;
    const QString body = ZenviaRequests::batchBody(u"12345"_qs, list);
    EXPECT_TRUE(
        body.startsWith(u"{\"sendSmsMultiRequest\":{\"aggregateId\":12345,\"sendSmsRequestList\":[{"_qs));
    const QJsonObject request = parsed(body).value(u"sendSmsMultiRequest").toObject();
    EXPECT_EQ(request.value(u"aggregateId").toInt(), 12345);
    const QJsonObject first = request.value(u"sendSmsRequestList").toArray().at(0).toObject();
    EXPECT_EQ(first.value(u"msg").toString(), msg);
    EXPECT_EQ(first.value(u"from").toString(), u"Loja \"X\""_qs);
    // The number gets 55 in front, the date becomes midnight UTC with milliseconds, and the
    // integer id is written as a string.
    EXPECT_EQ(first.value(u"to").toString(), u"5511987654321"_qs);
    EXPECT_EQ(first.value(u"schedule").toString(), u"2026-12-13T00:00:00.000Z"_qs);
    EXPECT_EQ(first.value(u"id").toString(), u"42"_qs);
    EXPECT_EQ(first.value(u"flashSms").toBool(false), true);
    EXPECT_EQ(request.value(u"sendSmsRequestList").toArray().size(), 2);
}

TEST(ZenviaRequests, CampaignIsABareNumberOnlyWhenJsonTakesItAsOne) {
    // The body must stay valid JSON whatever the setting holds; a setting can never reshape it.
    const struct {
        const char16_t* campanha;
        const char16_t* raw; // how "aggregateId" stands in the body
    } cases[] = {
        {u"12345", u"12345"},
        {u" 42 ", u"42"},
        {u"0", u"0"},
        {u"-7", u"-7"},
        {u"007", u"\"007\""},
        {u"-01", u"\"-01\""},
        {u"-", u"\"-\""},
        {u"1.5", u"\"1.5\""},
        {u"12 34", u"\"12 34\""},
        {u"", u"\"\""},
        {u"1,\"x\":2", u"\"1,\\\"x\\\":2\""},
    };
    // aggregateId is written bare only for text that, once trimmed, is a JSON number with no
    // leading zero, fraction or inner blank; anything else becomes a quoted, escaped string, so
    // "1,\"x\":2" stays one value.
    for (const auto& c : cases) {
        const QString campanha = QString::fromUtf16(c.campanha);
        const QString body = ZenviaRequests::batchBody(campanha, QString());
        SCOPED_TRACE(body.toStdString());
        EXPECT_TRUE(body.startsWith(u"{\"sendSmsMultiRequest\":{\"aggregateId\":"_qs +
                                    QString::fromUtf16(c.raw) + u",\"sendSmsRequestList\":["_qs));
        const QJsonObject request = parsed(body).value(u"sendSmsMultiRequest").toObject();
        // Exactly these two keys prove that no setting can add a member to the request.
        EXPECT_EQ(request.keys(), (QStringList{u"aggregateId"_qs, u"sendSmsRequestList"_qs}));
        EXPECT_EQ(request.value(u"sendSmsRequestList").toArray().size(), 0);
    }
}

TEST(ZenviaRequests, TestBodyQuotesTheCampaign) {
    // Unlike batchBody, the test body always quotes the campaign; the number gets 55 in front
    // without its punctuation being stripped, and the id 8 becomes "8".
    const QString body = ZenviaRequests::testBody(u"(11)987654321"_qs, u"12345"_qs, 8, QDate(2026, 1, 2));
    EXPECT_EQ(body,
              u"{\"sendSmsRequest\":{\"from\":\"ENVIO\",\"to\":\"55(11)987654321\","
              u"\"schedule\":\"2026-01-02T00:00:00.000Z\",\"msg\":\"SMS recebido com sucesso!\","
              u"\"callbackOption\":\"NONE\",\"id\":\"8\",\"aggregateId\":\"12345\",\"flashSms\":true}}"_qs);
}

TEST(ZenviaRequests, HeadersCarryWindows1252Credentials) {
    const QList<QByteArray> headers = ZenviaRequests::headers(u"conta"_qs, u"senhaç"_qs);
    // "ç" becomes the single Windows-1252 byte 0xE7 before base64, not its two UTF-8 bytes, and
    // the Authorization header comes first.
    EXPECT_EQ(headers.at(0), "Authorization: Basic " + QByteArray("conta:senha\xe7").toBase64());
    EXPECT_TRUE(headers.contains(
        "User-Agent: User-Agent:Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
        "(KHTML, like Gecko) Chrome/58.0.3029.96 Safari/537.36"));
}

} // namespace
