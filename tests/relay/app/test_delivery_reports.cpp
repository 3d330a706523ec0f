// What WhatsApp reports of the messages the page took: each acknowledgement raises the message's
// status (never lowers it) and is written to the relay's history; a message not delivered within a
// day is written as not delivered, and its number's account is asked again.

#include "RelayFixture.h"
#include "common/history/HistoryFiles.h"
#include "common/history/HistoryReader.h"
#include "common/text/AnsiCodec.h"
#include "common/text/HandOffFiles.h"

namespace {

class Deliveries : public RelayFixture {
protected:
    void tick() { clock.advance(6000); }

    // A letter the page took, with its enviado line.
    void letterTaken() {
        handOff(u"ANIVER1187654321.ini"_qs, Ansi::encode(u"Feliz aniversário!\r\nAbraços\r\n"_qs));
        tick();
        ASSERT_EQ(engine->texts.size(), 1);
    }
    // A report as the page gives it: the message's id, its contact, and its body with the line
    // breaks the page keeps.
    DeliveryReport report(int status, const QString& id = u"true_551187654321@c.us_3EB0AA"_qs) const {
        return {id, u"551187654321@c.us"_qs, status, u"Feliz aniversário!\nAbraços"_qs};
    }
};

TEST_F(Deliveries, AcknowledgementsRaiseTheStatusAndNeverLowerIt) {
    struct Case {
        const char* what;
        QList<int> statuses;
        QStringList written; // after "enviado"
        int status;
    };
    const QString servidor = History::eventoServidor;
    const QString entregue = History::eventoEntregue;
    const QString lido = History::eventoLido;
    const QString falhou = History::eventoNaoEnviado;
    const Case cases[] = {
        {"in order", {1, 2, 3}, {servidor, entregue, lido}, 3},
        {"read before delivered", {3, 2}, {lido}, 3},
        {"failed", {-1}, {falhou}, -1},
        {"failed after the server took it", {1, -1, 2}, {servidor, entregue}, 2},
        {"going down", {2, 1, 2}, {entregue}, 2},
        {"played after read", {1, 3, 4}, {servidor, lido}, 4},
        {"repeated", {2, 2}, {entregue}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(install.path(u"Historico"_qs)).removeRecursively();
        QFile::remove(install.path(u"dbprocessamento.sdb"_qs));
        makeWindow();
        startConnected();
        ASSERT_NO_FATAL_FAILURE(letterTaken());
        for (int status : c.statuses)
            engine->reportDelivery(report(status));

        QStringList expected{QString(History::eventoEnviado)};
        expected += c.written;
        EXPECT_EQ(historyEvents(), expected);
        const auto message = window->sentMessages().byId(u"true_551187654321@c.us_3EB0AA"_qs);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->status, c.status);
        // Every line after the first names the message by the id its first report gave.
        const QList<History::Record> lines = historyLines();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].id, u"true_551187654321@c.us_3EB0AA"_qs);
            EXPECT_EQ(lines[i].destino, u"551187654321"_qs);
            EXPECT_EQ(lines[i].arquivo, u"ANIVER1187654321.ini"_qs);
        }
    }
}

TEST_F(Deliveries, AReportForAMessageTheRelayDoesNotKnowIsIgnored) {
    startConnected();
    ASSERT_NO_FATAL_FAILURE(letterTaken());
    engine->reportDelivery({u"true_5511911112222@c.us_1"_qs, u"5511911112222@c.us"_qs, 2, u"outra"_qs});
    engine->reportDelivery({u"true_551187654321@c.us_2"_qs, u"551187654321@c.us"_qs, 2, u"outro texto"_qs});
    EXPECT_EQ(historyEvents(), QStringList{QString(History::eventoEnviado)});

    // Once a report named the message, a report by its id alone finds it.
    engine->reportDelivery(report(1));
    engine->reportDelivery({u"true_551187654321@c.us_3EB0AA"_qs, QString(), 3, QString()});
    EXPECT_EQ(historyEvents(), (QStringList{QString(History::eventoEnviado), QString(History::eventoServidor),
                                            QString(History::eventoLido)}));
}

// A day after it was taken, a message still not delivered is written as such, once; the number's
// account is asked again before its next message, and the relay keeps asking for reports.
TEST_F(Deliveries, NotDeliveredWithinADay) {
    startConnected();
    ASSERT_NO_FATAL_FAILURE(letterTaken());
    engine->reportDelivery(report(1));
    ASSERT_EQ(engine->checksAsked.size(), 1);

    clock.setNow(clock.now().addMSecs(DeliveryReports::kNotDeliveredAfterMs - 60 * 1000));
    clock.advance(DeliveryReports::kPollMs);
    EXPECT_FALSE(historyEvents().contains(QString(History::eventoNaoEntregue)));
    clock.advance(60 * 1000);
    EXPECT_EQ(historyEvents().count(QString(History::eventoNaoEntregue)), 1);
    clock.advance(5 * DeliveryReports::kPollMs);
    EXPECT_EQ(historyEvents().count(QString(History::eventoNaoEntregue)), 1);
    EXPECT_EQ(historyLines().last().id, u"true_551187654321@c.us_3EB0AA"_qs);

    handOff(u"CONTAS1187654321.ini"_qs, "conta\r\n");
    tick();
    EXPECT_EQ(engine->checksAsked.size(), 2);
    EXPECT_EQ(engine->texts.size(), 2);

    // Delivered after all: the status still goes up.
    engine->reportDelivery(report(2));
    EXPECT_EQ(historyEvents().last(), QString(History::eventoEntregue));
}

// The messages still open when the relay ends are followed by the next run: it asks for reports as
// soon as it is connected, and at least once a minute while it is.
TEST_F(Deliveries, ARestartKeepsFollowingTheOpenMessages) {
    startConnected();
    ASSERT_NO_FATAL_FAILURE(letterTaken());

    // Killed, and started again.
    makeWindow();
    startConnected();
    EXPECT_GE(engine->deliveryChecks, 1);
    EXPECT_EQ(window->sentMessages().openCount(), 1);
    const int before = engine->deliveryChecks;
    clock.advance(60 * 1000);
    EXPECT_GE(engine->deliveryChecks, before + 1);

    engine->reportDelivery(report(2));
    EXPECT_EQ(historyEvents(),
              (QStringList{QString(History::eventoEnviado), QString(History::eventoEntregue)}));
    EXPECT_EQ(window->sentMessages().openCount(), 0);

    // Not connected, nothing is asked.
    engine->setReconnecting(true);
    const int whileAway = engine->deliveryChecks;
    clock.advance(5 * 60 * 1000);
    EXPECT_EQ(engine->deliveryChecks, whileAway);
}

} // namespace

namespace {

// A message the page would not take, once its attempts give up, and an attachment given up, are
// written as not sent with their reasons.
TEST_F(Deliveries, MessagesNotSentAreWrittenWithTheirReason) {
    startConnected();
    engine->pageRefuses = true;
    handOff(u"ANIVER1187654321.ini"_qs, "parabens\r\n");
    const QDateTime start = clock.now();
    while (!waiting().isEmpty() && start.secsTo(clock.now()) < 3600)
        tick();
    ASSERT_TRUE(waiting().isEmpty());
    ASSERT_EQ(historyLines().size(), 1);
    EXPECT_EQ(historyLines()[0].evento, History::eventoNaoEnviado);
    EXPECT_EQ(historyLines()[0].motivo, u"o WhatsApp Web recusou a mensagem"_qs);
    EXPECT_EQ(historyLines()[0].destino, u"551187654321"_qs);

    engine->pageRefuses = false;
    handOff(u"ArquivoEnvio_CAIXA01_maria_9.ini"_qs,
            ansiLines(HandOff::documentFileLines(
                {u"1187654321"_qs, u"Nota"_qs, {}, install.path(u"nota.pdf"_qs)})));
    install.writeFile(u"nota.pdf"_qs, "%PDF");
    tick();
    QFile::remove(install.path(u"nota.pdf"_qs));
    while (window->attempts().openRowCount() > 0 && start.secsTo(clock.now()) < 7200)
        clock.advance(8000);
    const History::Record last = historyLines().last();
    EXPECT_EQ(last.evento, History::eventoNaoEnviado);
    EXPECT_EQ(last.assunto, u"nota.pdf"_qs);
    EXPECT_EQ(last.arquivo, u"ArquivoEnvio_CAIXA01_maria_9.ini"_qs);
    EXPECT_EQ(last.estacao, u"CAIXA01"_qs);
    EXPECT_FALSE(last.motivo.isEmpty());
}

} // namespace
