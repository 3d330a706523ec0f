// Each number's WhatsApp account is asked for before its first message, form by form, and the
// message goes to the id WhatsApp named; a number without an account is filed at once.

#include "RelayFixture.h"
#include "common/history/HistoryFiles.h"
#include "common/history/HistoryReader.h"
#include "common/text/AnsiCodec.h"
#include "common/text/HandOffFiles.h"
#include "notifier/core/FailedResultText.h"

#include <QCoreApplication>

namespace {

class Accounts : public RelayFixture {
protected:
    void tick() { clock.advance(6000); }

    QString errorFileText(const QString& relative) const {
        return Ansi::decode(install.readFile(relative + u".erro.txt"_qs));
    }
};

const QString eight = u"551187654321@c.us"_qs;
const QString nine = u"5511987654321@c.us"_qs;

TEST_F(Accounts, TheFormWhatsAppKnowsDecidesWhereALetterGoes) {
    struct Case {
        const char* what;
        QSet<QString> noAccount;
        QStringList asked;
        QString sentTo; // empty: not sent
        QString filedAs;
        QString evento;
    };
    const Case cases[] = {
        {"known only without the 9",
         {nine},
         {eight},
         eight,
         u"Enviados/ANIVER1187654321.ini"_qs,
         QString(History::eventoEnviado)},
        {"known only with the 9",
         {eight},
         {eight, nine},
         nine,
         u"Enviados/ANIVER1187654321.ini"_qs,
         QString(History::eventoEnviado)},
        {"no account at all",
         {eight, nine},
         {eight, nine},
         QString(),
         u"NaoEnviados/ANIVER1187654321.ini"_qs,
         QString(History::eventoSemWhatsApp)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(install.path(u"Historico"_qs)).removeRecursively();
        QFile::remove(install.path(u"dbprocessamento.sdb"_qs));
        makeWindow();
        startConnected();
        engine->noAccount = c.noAccount;
        handOff(u"ANIVER1187654321.ini"_qs, "parabens\r\n");
        tick();

        EXPECT_EQ(engine->checksAsked, c.asked);
        if (c.sentTo.isEmpty()) {
            EXPECT_TRUE(engine->texts.isEmpty());
            EXPECT_EQ(errorFileText(u"EnvioWhats/"_qs + c.filedAs),
                      u"Número sem WhatsApp: 1187654321\r\n"_qs);
            // Filed at once: no attempt was counted.
            EXPECT_FALSE(window->attempts().find(SendAttempts::fileKey(u"ANIVER1187654321.ini"_qs)));
        } else {
            ASSERT_EQ(engine->texts.size(), 1);
            EXPECT_EQ(engine->texts[0].to, c.sentTo);
        }
        EXPECT_TRUE(QFile::exists(install.path(u"EnvioWhats/"_qs + c.filedAs)));
        const QList<History::Record> lines = historyLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].evento, c.evento);
        EXPECT_EQ(lines[0].canal, History::canalWhatsApp);
        EXPECT_EQ(lines[0].destino, u"551187654321"_qs);
        EXPECT_EQ(lines[0].arquivo, u"ANIVER1187654321.ini"_qs);
        EXPECT_EQ(lines[0].assunto, u"ANIVER"_qs);

        // The answer is kept: the next letter to the number asks nothing.
        engine->checksAsked.clear();
        handOff(u"CONTAS1187654321.ini"_qs, "conta\r\n");
        tick();
        EXPECT_TRUE(engine->checksAsked.isEmpty());
        EXPECT_EQ(engine->texts.size(), c.sentTo.isEmpty() ? 0 : 2);
    }
}

TEST_F(Accounts, ADocumentWithoutAccountIsFiledRedForItsWorkstationAtOnce) {
    startConnected();
    engine->noAccount = {eight, nine};
    const QString name = u"ArquivoEnvio_CAIXA01_maria_7.ini"_qs;
    handOff(name, ansiLines(HandOff::documentFileLines({u"(11) 98765-4321"_qs, u"Nota"_qs, {}, {}})));
    tick();

    EXPECT_TRUE(engine->texts.isEmpty());
    const QString result = u"EnvioWhats/NaoEnviados/ArquivoEnvio_CAIXA01_maria_7.CAIXA01_maria"_qs;
    EXPECT_TRUE(QFile::exists(install.path(result)));
    EXPECT_EQ(errorFileText(result), u"Número sem WhatsApp: 1187654321\r\n"_qs);
    // The workstation's red pop-up names the number.
    EXPECT_EQ(
        failedResultText(install.path(result)),
        u"Falha no envio pelo WhatsAPP\rNúmero sem WhatsApp: 1187654321\rClique aqui para visualizar!"_qs);
    const QList<History::Record> lines = historyLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].evento, History::eventoSemWhatsApp);
    EXPECT_EQ(lines[0].estacao, u"CAIXA01"_qs);
    EXPECT_EQ(lines[0].usuario, u"maria"_qs);
    EXPECT_EQ(lines[0].arquivo, name);
}

// Not connected or not answering, the page leaves the letter waiting and counts no attempt; the
// number is asked again after a pause, and other letters go meanwhile.
TEST_F(Accounts, ACheckThePageDoesNotAnswerLeavesTheLetterWaiting) {
    startConnected();
    engine->answersChecks = false;
    handOff(u"ANIVER1187654321.ini"_qs, "parabens\r\n");
    tick();
    EXPECT_EQ(engine->checksAsked, QStringList{eight});
    EXPECT_TRUE(engine->texts.isEmpty());

    engine->answersChecks = true;
    handOff(u"ANIVER1133334444.ini"_qs, "outro\r\n");
    tick();
    ASSERT_EQ(engine->texts.size(), 1);
    EXPECT_EQ(engine->texts[0].number, u"1133334444"_qs);

    // No answer within half a minute, then a pause: the first letter stays, untried.
    engine->checksAsked.clear();
    engine->answersChecks = false;
    clock.advance(AccountChecks::kAnswerWaitMs);
    EXPECT_TRUE(engine->checksAsked.isEmpty());
    EXPECT_EQ(waiting(), QStringList{u"ANIVER1187654321.ini"_qs});
    EXPECT_TRUE(window->attempts().files().isEmpty());

    engine->answersChecks = true;
    clock.advance(AccountChecks::kRetryPauseMs);
    EXPECT_EQ(engine->checksAsked, QStringList{eight});
    ASSERT_EQ(engine->texts.size(), 2);
    EXPECT_EQ(engine->texts[1].to, eight);
    EXPECT_TRUE(waiting().isEmpty());
}

// The answer lets the held letter go at once, before the letters that came meanwhile, without
// waiting for the next intake.
TEST_F(Accounts, TheAnswerReleasesTheHeldLetterAtOnce) {
    startConnected();
    engine->answersChecks = false;
    handOff(u"CONTAS1187654321.ini"_qs, "conta\r\n");
    tick();
    ASSERT_TRUE(engine->texts.isEmpty());
    handOff(u"ANIVER1133334444.ini"_qs, "parabens\r\n");
    engine->onNumberChecked(eight, true);
    QCoreApplication::processEvents();
    ASSERT_EQ(engine->texts.size(), 1);
    EXPECT_EQ(engine->texts[0].to, eight);
    EXPECT_EQ(waiting(), QStringList{u"ANIVER1133334444.ini"_qs});
    expectOneLoopRunning();
}

TEST_F(Accounts, AnAnswerHoldsForThirtyDays) {
    startConnected();
    handOff(u"ANIVER1187654321.ini"_qs, "parabens\r\n");
    tick();
    ASSERT_EQ(engine->checksAsked.size(), 1);
    // Delivered: only the age of the answer asks again.
    engine->reportDelivery({u"true_551187654321@c.us_1"_qs, eight, 2, u"parabens"_qs});

    clock.setNow(clock.now().addMSecs(AccountChecks::kKeepMs - 60 * 1000));
    handOff(u"ANIVER1187654321.ini"_qs, "parabens\r\n");
    tick();
    EXPECT_EQ(engine->checksAsked.size(), 1);

    clock.setNow(clock.now().addMSecs(60 * 1000));
    handOff(u"ANIVER1187654321.ini"_qs, "parabens\r\n");
    tick();
    EXPECT_EQ(engine->checksAsked.size(), 2);
    EXPECT_EQ(engine->texts.size(), 3);
}

// The attachments of a document go to the account its text went to.
TEST_F(Accounts, AttachmentsGoToTheAccountOfTheirDocument) {
    startConnected();
    engine->noAccount = {eight};
    install.writeFile(u"nota.pdf"_qs, "%PDF");
    handOff(u"ArquivoEnvio_CAIXA01_maria_8.ini"_qs,
            ansiLines(HandOff::documentFileLines(
                {u"1187654321"_qs, u"Nota"_qs, {}, install.path(u"nota.pdf"_qs)})));
    tick();
    ASSERT_EQ(engine->texts.size(), 1);
    EXPECT_EQ(engine->texts[0].to, nine);
    clock.advance(8000);
    ASSERT_EQ(engine->files.size(), 1);
    EXPECT_EQ(engine->files[0].to, nine);
    EXPECT_EQ(engine->checksAsked, (QStringList{eight, nine}));
    const QStringList expected{QString(History::eventoEnviado), QString(History::eventoEnviado)};
    EXPECT_EQ(historyEvents(), expected);
    EXPECT_EQ(historyLines()[1].assunto, u"nota.pdf"_qs);
    EXPECT_EQ(historyLines()[1].estacao, u"CAIXA01"_qs);
}

} // namespace
