#include "RelayFixture.h"
#include "common/text/AnsiCodec.h"
#include "common/text/HandOffFiles.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

class Intake : public RelayFixture {
protected:
    // One intake tick from now.
    void tick() { clock.advance(6000); }

    QByteArray document(const QString& number, const QString& mensagem, const QString& xml,
                        const QString& pdf) const {
        return ansiLines(HandOff::documentFileLines({number, mensagem, xml, pdf}));
    }
};

TEST_F(Intake, OneFilePerTickBirthdayThenReceivablesThenDocument) {
    startConnected();
    handOff(u"ArquivoEnvio_CAIXA01_maria_1.ini"_qs, document(u"(11) 98765-4321"_qs, u"Nota"_qs, {}, {}));
    handOff(u"CONTAS1133334444.ini"_qs, "conta\r\n");
    handOff(u"aniver1187654321.INI"_qs, "parabens\r\n");
    handOff(u"outro.txt"_qs, "not ours");

    tick();
    ASSERT_EQ(engine->texts.size(), 1);
    EXPECT_EQ(engine->texts[0].number, u"1187654321");
    EXPECT_EQ(engine->texts[0].text, u"parabens\r\n");
    tick();
    ASSERT_EQ(engine->texts.size(), 2);
    EXPECT_EQ(engine->texts[1].number, u"1133334444");
    tick();
    ASSERT_EQ(engine->texts.size(), 3);
    EXPECT_EQ(engine->texts[2].text, u"Nota ");
    EXPECT_EQ(filesIn(u"EnvioWhats/Enviados"_qs),
              (QStringList{u"ArquivoEnvio_CAIXA01_maria_1.CAIXA01_maria"_qs, u"CONTAS1133334444.ini"_qs,
                           u"aniver1187654321.INI"_qs}));
    EXPECT_EQ(waiting(), QStringList{u"outro.txt"_qs});
    expectOneLoopRunning();
    EXPECT_TRUE(window->tmrVerificaArquivos().isActive());
}

TEST_F(Intake, LetterResultFolders) {
    startConnected();
    struct Case {
        QString name;
        QString filedAs; // relative to EnvioWhats/, empty when deleted
    };
    // A second sent letter to one number keeps "-2"; a third one is not kept; a short number
    // runs into the extension and is refused.
    const Case cases[] = {
        {u"ANIVER1187654321.ini"_qs, u"Enviados/ANIVER1187654321.ini"_qs},
        {u"ANIVER1187654321.ini"_qs, u"Enviados/ANIVER1187654321.ini-2"_qs},
        {u"ANIVER1187654321.ini"_qs, QString()},
        {u"ANIVER11876543.ini"_qs, u"NaoEnviados/ANIVER11876543.ini"_qs},
        {u"ANIVER.ini"_qs, u"NaoEnviados/ANIVER.ini"_qs},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QByteArray content = "letter " + QByteArray::number(++n) + "\r\n";
        handOff(c.name, content);
        tick();
        EXPECT_TRUE(waiting().isEmpty()) << c.name.toStdString();
        if (!c.filedAs.isEmpty()) {
            EXPECT_EQ(install.readFile(u"EnvioWhats/"_qs + c.filedAs), content) << c.filedAs.toStdString();
        }
    }
    EXPECT_EQ(engine->texts.size(), 3);
    EXPECT_EQ(engine->texts[0].number, u"1187654321");
}

TEST_F(Intake, LetterKeepsItsEncodingAndLineBreaks) {
    startConnected();
    handOff(u"ANIVER1187654321.ini"_qs, "\xEF\xBB\xBF"
                                        "Ol\xC3\xA1 Jo\xC3\xA3o\r\nAbra\xC3\xA7os");
    tick();
    handOff(u"CONTAS1187654321.ini"_qs, "Ol\xE1\nfim\n");
    tick();
    ASSERT_EQ(engine->texts.size(), 2);
    EXPECT_EQ(engine->texts[0].text, u"Olá João\r\nAbraços\r\n");
    EXPECT_EQ(engine->texts[1].text, u"Olá\r\nfim\r\n");
}

TEST_F(Intake, DocumentSendsTextQueuesXmlThenPdfAndFilesUnderResultName) {
    startConnected();
    install.writeFile(u"docs/nota.xml"_qs, "<xml/>");
    install.writeFile(u"docs/nota.pdf"_qs, "%PDF");
    // UTF-8 without a mark: the message is taken as UTF-8.
    handOff(u"ArquivoEnvio_CAIXA01_maria_004512.ini"_qs,
            QStringList{u"[WPP]"_qs, u"NumeroDestino=(11) 98765-4321"_qs,
                        u"Mensagem=Segue sua nota;Obrigado pela preferência, João"_qs,
                        u"ArquivoXML= "_qs + install.path(u"docs/nota.xml"_qs) + u" "_qs,
                        u"ArquivoPDF="_qs + install.path(u"docs/nota.pdf"_qs)}
                .join(u"\r\n"_qs)
                .toUtf8());
    const qint64 waitedBefore = clock.waited();
    tick();
    EXPECT_EQ(clock.waited() - waitedBefore, 300);
    ASSERT_EQ(engine->texts.size(), 1);
    EXPECT_EQ(engine->texts[0].number, u"1187654321");
    EXPECT_EQ(engine->texts[0].text, u"Segue sua nota\r\nObrigado pela preferência, João ");
    EXPECT_TRUE(QFile::exists(
        install.path(u"EnvioWhats/Enviados/ArquivoEnvio_CAIXA01_maria_004512.CAIXA01_maria"_qs)));
    EXPECT_TRUE(waiting().isEmpty());
    // The send loop runs instead of the intake, one attachment per eight seconds, XML first.
    EXPECT_TRUE(window->filamensagem().isActive());
    expectOneLoopRunning();
    clock.advance(8000);
    ASSERT_EQ(engine->files.size(), 1);
    EXPECT_EQ(engine->files[0].text, install.path(u"docs/nota.xml"_qs));
    EXPECT_EQ(engine->files[0].number, u"1187654321");
    EXPECT_TRUE(window->filamensagem().isActive());
    clock.advance(8000);
    ASSERT_EQ(engine->files.size(), 2);
    EXPECT_EQ(engine->files[1].text, install.path(u"docs/nota.pdf"_qs));
    EXPECT_TRUE(window->tmrVerificaArquivos().isActive());
    expectOneLoopRunning();
    clock.advance(60000);
    EXPECT_EQ(engine->files.size(), 2);
}

TEST_F(Intake, AnsiDocumentMessage) {
    startConnected();
    handOff(u"ArquivoEnvio_CAIXA01_maria_2.ini"_qs, document(u"1187654321"_qs, u"Ação;"_qs, {}, {}));
    tick();
    ASSERT_EQ(engine->texts.size(), 1);
    EXPECT_EQ(engine->texts[0].text, u"Ação\r\n ");
    EXPECT_TRUE(
        QFile::exists(install.path(u"EnvioWhats/Enviados/ArquivoEnvio_CAIXA01_maria_2.CAIXA01_maria"_qs)));
}

TEST_F(Intake, DocumentOutcomes) {
    startConnected();
    install.writeFile(u"docs/ok.pdf"_qs, "%PDF");
    const QString missing = install.path(u"docs/missing.pdf"_qs);
    const QString present = install.path(u"docs/ok.pdf"_qs);
    struct Case {
        QString name;
        QByteArray content;
        bool sent;
        int texts; // texts accepted by the engine
        int rows;
    };
    const Case cases[] = {
        {u"ArquivoEnvio_A_u_1.ini"_qs, document(u"1187654321"_qs, u"x"_qs, {}, missing), false, 1, 0},
        {u"ArquivoEnvio_A_u_2.ini"_qs, document(u"1187654321"_qs, u"x"_qs, missing, present), true, 1, 1},
        {u"ArquivoEnvio_A_u_3.ini"_qs, document(u""_qs, u"x"_qs, {}, present), false, 0, 0},
        {u"ArquivoEnvio_A_u_4.ini"_qs, document(u"123"_qs, u"x"_qs, {}, {}), false, 0, 0},
        {u"ArquivoEnvio_A_u_5.ini"_qs, QByteArray(), false, 0, 0},
        {u"ArquivoEnvio_A_u_6.ini"_qs, QByteArray("\x00\xff\xfe garbage \x01\x02", 15), false, 0, 0},
        {u"ArquivoEnvio_A_u_7.ini"_qs, "[OUTRA]\r\nNumeroDestino=1187654321\r\n", false, 0, 0},
        {u"ArquivoEnvio_A_u_8.ini"_qs, "NumeroDestino=1187654321\r\n[WPP\r\n", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        engine->texts.clear();
        handOff(c.name, c.content);
        clock.advance(6000);
        if (window->filamensagem().isActive())
            clock.advance(8000); // drain the one row
        expectOneLoopRunning();
        EXPECT_TRUE(window->tmrVerificaArquivos().isActive());
        EXPECT_TRUE(waiting().isEmpty());
        const QString result = HandOff::documentResultName(c.name);
        EXPECT_EQ(QFile::exists(install.path(u"EnvioWhats/Enviados/"_qs + result)), c.sent);
        EXPECT_EQ(QFile::exists(install.path(u"EnvioWhats/NaoEnviados/"_qs + result)), !c.sent);
        EXPECT_EQ(engine->texts.size(), c.texts);
    }
    EXPECT_EQ(engine->files.size(), 1);
}

TEST_F(Intake, HugeFilesAreFiledAndIntakeGoesOn) {
    startConnected();
    QByteArray huge(50 * 1024 * 1024, 'a');
    handOff(u"ArquivoEnvio_A_u_big.ini"_qs, huge);
    handOff(u"ANIVER1187654321.ini"_qs, huge);
    tick();
    tick();
    handOff(u"CONTAS1187654321.ini"_qs, "depois\r\n");
    tick();
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_TRUE(QFile::exists(install.path(u"EnvioWhats/NaoEnviados/ArquivoEnvio_A_u_big.A_u"_qs)));
    EXPECT_TRUE(QFile::exists(install.path(u"EnvioWhats/Enviados/ANIVER1187654321.ini"_qs)));
    ASSERT_EQ(engine->texts.size(), 2);
    EXPECT_EQ(engine->texts.last().text, u"depois\r\n");
}

TEST_F(Intake, QueueFailureWritesErrorFilesAndIntakeGoesOn) {
    startConnected();
    install.writeFile(u"docs/a.xml"_qs, "<xml/>");
    install.writeFile(u"docs/a.pdf"_qs, "%PDF");
    {
        // Someone broke the table: inserts fail.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"breaker"_qs);
        db.setDatabaseName(install.path(u"dbprocessamento.sdb"_qs));
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(u"DROP TABLE filaprocesso"_qs);
        db.close();
    }
    QSqlDatabase::removeDatabase(u"breaker"_qs);
    handOff(u"ArquivoEnvio_A_u_1.ini"_qs, document(u"1187654321"_qs, u"x"_qs, install.path(u"docs/a.xml"_qs),
                                                   install.path(u"docs/a.pdf"_qs)));
    tick();
    EXPECT_FALSE(install.readFile(u"logs/erroxml.txt"_qs).isEmpty());
    EXPECT_FALSE(install.readFile(u"logs/errodf.txt"_qs).isEmpty());
    EXPECT_TRUE(QFile::exists(install.path(u"EnvioWhats/NaoEnviados/ArquivoEnvio_A_u_1.A_u"_qs)));
    EXPECT_TRUE(window->tmrVerificaArquivos().isActive());

    // Without the error folder the intake goes on all the same.
    window->intake().setErrorFolder(install.path(u"no-such-folder/"_qs));
    handOff(u"ArquivoEnvio_A_u_2.ini"_qs,
            document(u"1187654321"_qs, u"x"_qs, install.path(u"docs/a.xml"_qs), {}));
    tick();
    EXPECT_TRUE(waiting().isEmpty());
    // Once the database takes writes again its missing table is made again: the XML waits.
    EXPECT_EQ(window->fila().waitingCount(), 1);
    expectOneLoopRunning();
}

TEST_F(Intake, WithoutTheInstalledMarkerFilesWait) {
    startConnected();
    QFile::remove(install.path(u"libcef.dll"_qs));
    handOff(u"ANIVER1187654321.ini"_qs, "x\r\n");
    handOff(u"ArquivoEnvio_A_u_1.ini"_qs, document(u"1187654321"_qs, u"x"_qs, {}, {}));
    tick();
    tick();
    EXPECT_EQ(waiting().size(), 2);
    EXPECT_TRUE(engine->texts.isEmpty());
    EXPECT_TRUE(window->tmrVerificaArquivos().isActive());
}

// A message the page does not take (no answer, or a refusal) goes behind the others: the next tick
// takes the next message. It is tried again after a pause, and filed as not sent, with an error file
// naming the reason, once three attempts spread over ten connected minutes have failed.
TEST_F(Intake, AMessageThePageDoesNotTakeGoesBehindAndIsFiledAsNotSentAfterItsAttempts) {
    startConnected();
    const QString bad = u"1199990000"_qs;
    struct Case {
        const char* what;
        QString name; // the message the page does not take, first in intake order
        QByteArray content;
        QString next; // a message of the same kind behind it
        QByteArray nextContent;
        FakeRelayEngine::Page page;
        QString filedAs; // in NaoEnviados/
        QString reason;
    };
    const Case cases[] = {
        {"letter not taken", u"ANIVER1199990000.ini"_qs, "parabens\r\n", u"ANIVER1199990001.ini"_qs,
         "parabens\r\n", FakeRelayEngine::Page::NotTaken, u"ANIVER1199990000.ini"_qs, u"não recebeu"_qs},
        {"letter refused", u"CONTAS1199990000.ini"_qs, "conta\r\n", u"CONTAS1199990001.ini"_qs, "conta\r\n",
         FakeRelayEngine::Page::Refuses, u"CONTAS1199990000.ini"_qs, u"recusou"_qs},
        {"document not taken", u"ArquivoEnvio_CX_u_1.ini"_qs, document(bad, u"Nota 1"_qs, {}, {}),
         u"ArquivoEnvio_CX_u_2.ini"_qs, document(u"1199990001"_qs, u"Nota 2"_qs, {}, {}),
         FakeRelayEngine::Page::NotTaken, u"ArquivoEnvio_CX_u_1.CX_u"_qs, u"não recebeu"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->pageFor = {{bad, c.page}};
        engine->callsFor.clear();
        handOff(c.name, c.content);
        handOff(c.next, c.nextContent);
        tick();
        EXPECT_EQ(engine->callsFor.value(bad), 1);
        const QDateTime firstAttempt = clock.now();
        tick();
        EXPECT_EQ(waiting(), QStringList{c.name});
        EXPECT_EQ(engine->callsFor.value(bad), 1);

        while (waiting().contains(c.name) && firstAttempt.secsTo(clock.now()) < 3600)
            tick();
        const qint64 tried = firstAttempt.msecsTo(clock.now());
        EXPECT_GE(tried, SendAttempts::kGiveUpConnectedMs);
        EXPECT_LE(tried, SendAttempts::kGiveUpConnectedMs + SendAttempts::kRetryPauseMs + 6000);
        EXPECT_GE(engine->callsFor.value(bad), SendAttempts::kGiveUpAttempts);
        EXPECT_TRUE(waiting().isEmpty());
        const QString filedAs = install.path(u"EnvioWhats/NaoEnviados/"_qs + c.filedAs);
        EXPECT_EQ(install.readFile(u"EnvioWhats/NaoEnviados/"_qs + c.filedAs), c.content);
        const QString error = Ansi::decode(
            install.readFile(QDir(install.folder()).relativeFilePath(FileIntake::errorFileFor(filedAs))));
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(install.path(u"EnvioWhats/Enviados/"_qs + c.filedAs)));
        EXPECT_FALSE(window->attempts().find(SendAttempts::fileKey(c.name)));
        expectOneLoopRunning();
    }
    EXPECT_EQ(engine->texts.size(), 3); // the messages behind
}

// The attempts outlive a restart; time in which the relay was not connected does not count.
TEST_F(Intake, AttemptsOutliveARestartAndOnlyConnectedTimeCounts) {
    const QString name = u"ANIVER1199990000.ini"_qs;
    startConnected();
    engine->pageFor = {{u"1199990000"_qs, FakeRelayEngine::Page::NotTaken}};
    handOff(name, "parabens\r\n");
    tick();
    clock.advance(SendAttempts::kRetryPauseMs);
    ASSERT_TRUE(window->attempts().find(SendAttempts::fileKey(name)));
    EXPECT_EQ(window->attempts().find(SendAttempts::fileKey(name))->tentativas, 2);

    // Killed; started again twenty minutes later.
    makeWindow();
    clock.advance(20 * 60 * 1000);
    startConnected();
    engine->pageFor = {{u"1199990000"_qs, FakeRelayEngine::Page::NotTaken}};
    const QDateTime restarted = clock.now();
    tick();
    ASSERT_TRUE(window->attempts().find(SendAttempts::fileKey(name)));
    EXPECT_EQ(window->attempts().find(SendAttempts::fileKey(name))->tentativas, 3);
    EXPECT_EQ(waiting(), QStringList{name});

    while (waiting().contains(name) && restarted.secsTo(clock.now()) < 3600)
        tick();
    EXPECT_TRUE(QFile::exists(install.path(u"EnvioWhats/NaoEnviados/"_qs + name)));
    // Sixty connected seconds came before the kill.
    EXPECT_GE(restarted.msecsTo(clock.now()), SendAttempts::kGiveUpConnectedMs - SendAttempts::kRetryPauseMs);
}

// A call that ran in the page and has not answered within the wait may still be running: the
// message is not sent again meanwhile, and its answer counts whenever it comes.
TEST_F(Intake, ACallStillRunningIsNotStartedAgainAndItsLateAnswerCounts) {
    startConnected();
    const QString late = u"1199990000"_qs;
    install.writeFile(u"docs/n.xml"_qs, "<xml/>");
    struct Case {
        const char* what;
        QString name;
        QByteArray content;
        PageOutcome answer;
        QString filedAs; // in Enviados/
    };
    const Case cases[] = {
        {"letter taken late", u"ANIVER1199990000.ini"_qs, "parabens\r\n", PageOutcome::Taken,
         u"ANIVER1199990000.ini"_qs},
        {"document taken late", u"ArquivoEnvio_CX_u_1.ini"_qs,
         document(late, u"Nota"_qs, install.path(u"docs/n.xml"_qs), {}), PageOutcome::Taken,
         u"ArquivoEnvio_CX_u_1.CX_u"_qs},
        {"letter not taken, answered late", u"CONTAS1199990000.ini"_qs, "conta\r\n", PageOutcome::NotTaken,
         u"CONTAS1199990000.ini"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->pageFor = {{late, FakeRelayEngine::Page::Late}};
        engine->callsFor.clear();
        handOff(c.name, c.content);
        handOff(u"ANIVER1133334444.ini"_qs, "outra\r\n");
        for (int i = 0; i < 30; ++i)
            tick();
        EXPECT_EQ(engine->callsFor.value(late), 1);
        EXPECT_EQ(waiting(), QStringList{c.name}); // the other message went meanwhile
        QFile::remove(install.path(u"EnvioWhats/Enviados/ANIVER1133334444.ini"_qs));

        engine->pageFor.clear();
        engine->answerLate(c.answer);
        tick();
        if (c.answer == PageOutcome::NotTaken) {
            EXPECT_EQ(waiting(), QStringList{c.name});
            clock.advance(SendAttempts::kRetryPauseMs);
            EXPECT_EQ(engine->callsFor.value(late), 2);
        } else {
            EXPECT_EQ(engine->callsFor.value(late), 1);
        }
        EXPECT_TRUE(waiting().isEmpty());
        EXPECT_EQ(install.readFile(u"EnvioWhats/Enviados/"_qs + c.filedAs), c.content);
        clock.advance(8000); // a queued attachment goes out
        expectOneLoopRunning();
    }
    ASSERT_EQ(engine->files.size(), 1);
    EXPECT_EQ(engine->files[0].text, install.path(u"docs/n.xml"_qs));
}

// Once a message file has moved into its result folder, whatever a workstation puts under its
// hand-off name is a new message and stays for the next intake.
TEST_F(Intake, AMessagePutUnderTheNameRightAfterTheMoveStays) {
    startConnected();
    struct Case {
        QString name;
        QByteArray first;
        QByteArray second;
        QString filedAs; // in Enviados/
    };
    const Case cases[] = {
        {u"ArquivoEnvio_CX_u_1.ini"_qs, document(u"1187654321"_qs, u"Nota 1"_qs, {}, {}),
         document(u"1187654321"_qs, u"Nota 2"_qs, {}, {}), u"ArquivoEnvio_CX_u_1.CX_u"_qs},
        {u"ANIVER1187654321.ini"_qs, "primeira\r\n", "segunda\r\n", u"ANIVER1187654321.ini"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        handOff(c.name, c.first);
        window->intake().onFiled = [&](const QString& from) {
            EXPECT_EQ(from, install.path(u"EnvioWhats/"_qs + c.name));
            handOff(c.name, c.second);
        };
        tick();
        window->intake().onFiled = nullptr;
        EXPECT_EQ(install.readFile(u"EnvioWhats/Enviados/"_qs + c.filedAs), c.first);
        EXPECT_EQ(install.readFile(u"EnvioWhats/"_qs + c.name), c.second);
        tick();
        EXPECT_TRUE(waiting().isEmpty());
    }
    EXPECT_EQ(engine->texts.size(), 4);
}

// While the page is asked, a workstation writes a new message under the name of the one being
// sent: the one sent is filed from what was read, and the new one waits for the next intake.
TEST_F(Intake, AMessageReplacedWhileThePageIsAskedIsNotFiledWithTheOneSent) {
    startConnected();
    struct Case {
        QString name;
        QByteArray first;
        QByteArray second;
        bool pageRefuses;
        QString filedAs; // relative to EnvioWhats/; empty when the page refused: nothing is filed
    };
    const Case cases[] = {
        {u"ANIVER1187654321.ini"_qs, "primeira\r\n", "segunda\r\n", false,
         u"Enviados/ANIVER1187654321.ini"_qs},
        {u"CONTAS1133334444.ini"_qs, "primeira\r\n", "segunda\r\n", true, QString()},
        {u"ArquivoEnvio_CX_u_1.ini"_qs, document(u"1187654321"_qs, u"Nota 1"_qs, {}, {}),
         document(u"1187654321"_qs, u"Nota 2"_qs, {}, {}), false, u"Enviados/ArquivoEnvio_CX_u_1.CX_u"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        engine->pageRefuses = c.pageRefuses;
        handOff(c.name, c.first);
        engine->whilePageIsAsked = [&] { handOff(c.name, c.second); };
        tick();
        if (c.filedAs.isEmpty())
            EXPECT_TRUE(filesIn(u"EnvioWhats/NaoEnviados"_qs).isEmpty());
        else
            EXPECT_EQ(install.readFile(u"EnvioWhats/"_qs + c.filedAs), c.first);
        EXPECT_EQ(waiting(), QStringList{c.name});
        EXPECT_EQ(install.readFile(u"EnvioWhats/"_qs + c.name), c.second);

        engine->pageRefuses = false;
        // A refused message waits its pause before the name is taken again.
        clock.advance(c.pageRefuses ? SendAttempts::kRetryPauseMs : 6000);
        EXPECT_TRUE(waiting().isEmpty());
    }
    ASSERT_EQ(engine->texts.size(), 5);
    EXPECT_EQ(engine->texts[1].text, u"segunda\r\n");
    EXPECT_EQ(engine->texts[2].text, u"segunda\r\n");
    EXPECT_EQ(engine->texts[4].text, u"Nota 2 ");
    EXPECT_EQ(install.readFile(u"EnvioWhats/Enviados/ANIVER1187654321.ini-2"_qs), "segunda\r\n");
    EXPECT_EQ(install.readFile(u"EnvioWhats/Enviados/ArquivoEnvio_CX_u_1.CX_u"_qs),
              document(u"1187654321"_qs, u"Nota 2"_qs, {}, {}));
    EXPECT_EQ(filesIn(u"EnvioWhats/Enviados"_qs).filter(u".tmp"_qs), QStringList{});
}

// A letter that cannot be read is never sent as an empty text: it waits, and is filed as not sent
// only after a few intakes in a row failed to read it.
TEST_F(Intake, AnUnreadableLetterWaitsThenIsFiledAsNotSent) {
    startConnected();
    // A name that leads nowhere: listed in the folder, but opening it fails.
    const auto listed = [this](const QString& folder) {
        QStringList files = QDir(install.path(folder)).entryList(QDir::Files | QDir::System);
        files.removeAll(u"estado.ini"_qs); // the relay's own state file
        return files;
    };
    ASSERT_TRUE(
        QFile::link(install.path(u"nowhere/letter"_qs), install.path(u"EnvioWhats/ANIVER1187654321.ini"_qs)));
    for (int i = 1; i < FileIntake::kReadTries; ++i) {
        tick();
        EXPECT_EQ(listed(u"EnvioWhats"_qs), QStringList{u"ANIVER1187654321.ini"_qs});
    }
    tick();
    EXPECT_TRUE(engine->texts.isEmpty());
    EXPECT_EQ(engine->sendCalls, 0);
    EXPECT_TRUE(filesIn(u"EnvioWhats/Enviados"_qs).isEmpty());
    EXPECT_EQ(listed(u"EnvioWhats/NaoEnviados"_qs), QStringList{u"ANIVER1187654321.ini"_qs});
    EXPECT_TRUE(listed(u"EnvioWhats"_qs).isEmpty());

    // Readable again within the tries: sent as usual.
    ASSERT_TRUE(
        QFile::link(install.path(u"nowhere/letter"_qs), install.path(u"EnvioWhats/CONTAS1133334444.ini"_qs)));
    tick();
    QFile::remove(install.path(u"EnvioWhats/CONTAS1133334444.ini"_qs));
    handOff(u"CONTAS1133334444.ini"_qs, "conta\r\n");
    tick();
    ASSERT_EQ(engine->texts.size(), 1);
    EXPECT_EQ(engine->texts[0].text, u"conta\r\n");
}

// Removed result folders are made again, and the results land in them.
TEST_F(Intake, MissingResultFoldersAreCreated) {
    startConnected();
    ASSERT_TRUE(QDir(install.path(u"EnvioWhats/Enviados"_qs)).removeRecursively());
    ASSERT_TRUE(QDir(install.path(u"EnvioWhats/NaoEnviados"_qs)).removeRecursively());
    handOff(u"ANIVER1187654321.ini"_qs, "parabens\r\n");
    handOff(u"ANIVER.ini"_qs, "sem numero\r\n");
    handOff(u"ArquivoEnvio_CX_u_1.ini"_qs, document(u"1187654321"_qs, u"Nota"_qs, {}, {}));
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_EQ(filesIn(u"EnvioWhats/Enviados"_qs),
              (QStringList{u"ANIVER1187654321.ini"_qs, u"ArquivoEnvio_CX_u_1.CX_u"_qs}));
    EXPECT_EQ(filesIn(u"EnvioWhats/NaoEnviados"_qs), QStringList{u"ANIVER.ini"_qs});
}

} // namespace
