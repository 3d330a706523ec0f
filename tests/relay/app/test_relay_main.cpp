/*
 * Tests for the relay's main window, driven by RelayFixture's manual clock, where advancing the
 * clock fires whichever window timers fall due. Start-up is checked first: the queue database and
 * folders, the timer intervals, the copy limit, and the login through the engine's QR code up to
 * the connected notice. The tray menu, the ways the program ends and the guard against a tick
 * starting while another waits for the page follow. The SendLoop cases cover the queue of
 * attachment rows: the eight-second send tick, the six-second intake that pauses while rows wait,
 * and retries with give-up. They also check that queued work survives a new window opening the
 * same database.
 */
#include "RelayFixture.h"
#include "common/text/HandOffFiles.h"
#include "relay/app/TerminationSignals.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>

namespace {

using Main = RelayFixture;

// The name comes from the first folder below the root, with either slash style. A bare root gives
// the plain name, so a path's depth beyond that first folder never changes the result.
TEST(RelayName, FirstFolderBelowTheRoot) {
    EXPECT_EQ(TfrmPrincipalWS::expectedExeName(u"/QORVA/Sistemas/Notificacao/"_qs), u"ParlomatQORVA.exe");
    EXPECT_EQ(TfrmPrincipalWS::expectedExeName(u"D:\\Loja\\Bin\\"_qs), u"ParlomatLoja.exe");
    EXPECT_EQ(TfrmPrincipalWS::expectedExeName(u"/"_qs), u"Parlomat.exe");
    EXPECT_EQ(TfrmPrincipalWS::expectedExeName(u"C:\\"_qs), u"Parlomat.exe");
}

// FecharWhats already runs before FormCreate. After FormCreate only the 200 ms start timer runs;
// intake and sending wait for the login.
TEST_F(Main, StartUpCreatesQueueAndStartsLoginOnly) {
    EXPECT_TRUE(window->FecharWhats().isActive());
    ASSERT_TRUE(window->FormCreate());
    EXPECT_TRUE(QFile::exists(install.path(u"dbprocessamento.sdb"_qs)));
    EXPECT_EQ(window->Pasta(), install.path(u"EnvioWhats/"_qs));
    EXPECT_EQ(window->Enviados(), install.path(u"EnvioWhats/Enviados/"_qs));
    EXPECT_EQ(window->NaoEnviados(), install.path(u"EnvioWhats/NaoEnviados/"_qs));
    EXPECT_TRUE(window->vnomewhats().startsWith(u"Parlomat"));
    EXPECT_TRUE(window->inicia().isActive());
    EXPECT_FALSE(window->mensagem().isActive());
    EXPECT_FALSE(window->tmrVerificaArquivos().isActive());
    EXPECT_FALSE(window->filamensagem().isActive());
    EXPECT_EQ(window->inicia().interval(), 200);
    EXPECT_EQ(window->mensagem().interval(), 1000);
    EXPECT_EQ(window->tmrVerificaArquivos().interval(), 6000);
    EXPECT_EQ(window->filamensagem().interval(), 8000);
    EXPECT_EQ(window->FecharWhats().interval(), 300000);
    // A letter waiting before the login stays until the login completes.
    handOff(u"ANIVER1187654321.ini"_qs, "x\r\n");
    // Sixty seconds would cover ten intake ticks if the intake ran. The letter is still there
    // because tmrVerificaArquivos starts only after login, and inicia has already fired its single
    // shot.
    clock.advance(60000);
    EXPECT_EQ(waiting().size(), 1);
    EXPECT_FALSE(window->inicia().isActive());
}

// With four copies counted, FormCreate refuses, quits once and leaves neither the start timer nor
// FecharWhats running.
TEST_F(Main, FourthCopyEnds) {
    runningCopies = 4;
    EXPECT_FALSE(window->FormCreate());
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window->inicia().isActive());
    EXPECT_FALSE(window->FecharWhats().isActive());
}

// The start timer's 200 ms tick starts the QR login once, captions the console, hides its top
// panel and shows the code without any prompt.
TEST_F(Main, LoginShowsTheQrCodeInTheConsole) {
    ASSERT_TRUE(window->FormCreate());
    clock.advance(200);
    EXPECT_EQ(engine->qrStarts, 1);
    EXPECT_TRUE(engine->topPanelHidden);
    EXPECT_EQ(engine->consoleCaption, u"Parlomat");
    EXPECT_TRUE(engine->consoleVisible);
    EXPECT_TRUE(engine->qrShowing);
    EXPECT_TRUE(prompt.shown.isEmpty());
    // Two more seconds prove the start timer does not fire again.
    clock.advance(2000);
    EXPECT_EQ(engine->qrStarts, 1); // once only
}

// A failed QR start gives exactly one warning prompt, with this title and text, and the intake
// stays off.
TEST_F(Main, LoginFailureWarnsAndWaits) {
    engine->failQrStart = true;
    ASSERT_TRUE(window->FormCreate());
    clock.advance(200);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].title, u"ATENÇÃO");
    EXPECT_EQ(prompt.shown[0].text, u"Erro ao conectar no WhatsApp! tente novamente em alguns segundos...");
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Warning);
    EXPECT_FALSE(window->tmrVerificaArquivos().isActive());
}

// The reported 5511987654321 is kept as 1187654321: the 55 prefix and the 9 after area code 11 are
// dropped. One mensagem tick of 1000 ms later, the connected notice goes to that number.
TEST_F(Main, ConnectedNoticeThenIntake) {
    ASSERT_TRUE(window->FormCreate());
    clock.advance(200);
    engine->connected = true;
    engine->reportMyNumber(u"5511987654321"_qs);
    EXPECT_EQ(window->MeuNumero(), u"1187654321");
    EXPECT_FALSE(window->tmrVerificaArquivos().isActive());
    clock.advance(1000);
    ASSERT_EQ(engine->texts.size(), 1);
    EXPECT_EQ(engine->texts[0].number, u"1187654321");
    EXPECT_EQ(engine->texts[0].text, u"Conectado ao servidor do WhatsAPP: "_qs +
                                         clock.now().addMSecs(0).toString(u"dd/MM/yyyy"_qs) +
                                         u" 09:00:01"_qs);
    // After the notice, the console is hidden and captioned with the number, the intake starts and
    // the mensagem timer stops.
    EXPECT_FALSE(engine->consoleVisible);
    EXPECT_EQ(engine->consoleCaption, u"Parlomat / 1187654321");
    EXPECT_TRUE(window->tmrVerificaArquivos().isActive());
    EXPECT_FALSE(window->mensagem().isActive());
    expectOneLoopRunning();
}

// When the restart marker is present at login, the first mensagem tick deletes it and disconnects.
// It also shuts the engine down and quits, once each, without the connected notice and without
// starting the intake.
TEST_F(Main, RestartMarkerEndsAfterLogin) {
    install.writeFile(u"reiniciawhats.tmp"_qs, "novoqrcode\r\n");
    ASSERT_TRUE(window->FormCreate());
    clock.advance(200);
    engine->reportMyNumber(u"1187654321"_qs);
    clock.advance(1000);
    EXPECT_FALSE(QFile::exists(install.path(u"reiniciawhats.tmp"_qs)));
    EXPECT_EQ(engine->disconnects, 1);
    EXPECT_EQ(engine->shutdowns, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(engine->texts.isEmpty());
    EXPECT_FALSE(window->tmrVerificaArquivos().isActive());
}

// The menu holds three actions, each followed by a separator except the last. Index positions
// below rely on that order.
TEST_F(Main, TrayMenu) {
    const QList<QAction*> actions = window->tray().menu().actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), u"Finalizar o Parlomat");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), u"Mostrar o Chat Parlomat");
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->text(), u"Efetuar novo Login com QRCode");

    actions[2]->trigger();
    EXPECT_TRUE(engine->consoleVisible);
    engine->consoleVisible = false;

    // A declined confirmation neither logs out nor shows the console; an accepted one logs out and
    // shows it for the new QR code.
    prompt.answers = {false};
    actions[4]->trigger();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].title, u"Parlomat");
    EXPECT_EQ(prompt.shown[0].text, u"Confirme LogOut do Parlomat");
    EXPECT_EQ(engine->logouts, 0);
    EXPECT_FALSE(engine->consoleVisible);
    prompt.answers = {true};
    actions[4]->trigger();
    EXPECT_EQ(engine->logouts, 1);
    EXPECT_TRUE(engine->consoleVisible);

    actions[0]->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(engine->shutdowns, 1);
}

// The notification area shows the relay's own picture, not an empty square.
TEST_F(Main, TrayIconShowsItsPicture) {
    // Distinct colours are counted at 32x32. More than eight rules out an empty or single-colour
    // square.
    const QImage image = window->tray().picture().pixmap(32, 32).toImage();
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 8);
}

// Each wait of 300000 ms is one FecharWhats tick. The first tick, with a notifier still running,
// ends nothing. The next, with none left, quits and stops both loops.
TEST_F(Main, EndsWhenTheLastNotifierIsGoneOrTheEngineDisconnects) {
    startConnected();
    clock.advance(300000);
    EXPECT_EQ(quits, 0);
    notifierRuns = false;
    clock.advance(300000);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window->tmrVerificaArquivos().isActive());
    EXPECT_FALSE(window->filamensagem().isActive());

    // Pass 0 checks a plain disconnect, which ends at once. Pass 1 checks the brute disconnect,
    // which ends only after the event loop turns.
    for (int brute = 0; brute < 2; ++brute) {
        // A fresh window and a zeroed quit count keep each pass independent of the earlier ones.
        makeWindow();
        quits = 0;
        startConnected();
        if (brute) {
            // Reported from inside the page's console callback: the end waits for the next turn
            // of the event loop.
            engine->onDisconnectedBrute();
            EXPECT_EQ(quits, 0);
            EXPECT_EQ(engine->shutdowns, 0);
            QCoreApplication::processEvents();
        } else {
            engine->onDisconnected();
        }
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(engine->shutdowns, 1);
    }
}

// SIGTERM reaches finishProgram through the event loop. Events are processed in up to 50 slices of
// 10 ms until the quit arrives.
TEST_F(Main, TerminationSignalTakesTheOrderlyStop) {
    startConnected();
    TerminationSignals termination;
    ASSERT_TRUE(termination.isActive());
    QObject::connect(&termination, &TerminationSignals::terminationRequested, window.get(),
                     &TfrmPrincipalWS::finishProgram);
    ::raise(SIGTERM);
    for (int i = 0; i < 50 && quits == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(engine->shutdowns, 1);
    ::raise(SIGINT);
    QCoreApplication::processEvents();
    EXPECT_EQ(engine->shutdowns, 1);
}

// A tick waits for the page with events running. A new login during that wait (its connected
// notice, its own wait, the timers it starts) must not start another intake or send tick, which
// would take the same message or row a second time.
TEST_F(Main, NoTickStartsWhileAnotherWaits) {
    // The same test runs once for a queued row (send tick) and once for a handed-off letter
    // (intake tick).
    install.writeFile(u"docs/nota.pdf"_qs, "%PDF");
    const QString letter = u"1133334444"_qs;
    const QString file = install.path(u"docs/nota.pdf"_qs);
    for (const bool row : {false, true}) {
        SCOPED_TRACE(row ? "send tick" : "intake tick");
        makeWindow();
        startConnected();
        if (row) {
            QString error;
            ASSERT_TRUE(window->fila().insert(letter, file, clock.now(), &error));
        } else {
            handOff(u"ANIVER1133334444.ini"_qs, "parabens\r\n");
        }
        // This hook runs while the page is asked. It reports a new login and moves time by a full
        // send timeout, so every timer falls due inside the wait.
        engine->whilePageIsAsked = [this] {
            engine->reportMyNumber(u"551187654321"_qs);
            clock.advance(RelayEngine::kSendTimeoutMs);
        };
        // One intake tick (6000 ms) and then one send tick (8000 ms) reach the page.
        clock.advance(6000 + 8000);
        EXPECT_EQ(engine->callsFor.value(row ? file : letter), 1);
        // The hook has been consumed, so the next minute runs without it. The call count must
        // still be one afterwards.
        EXPECT_FALSE(engine->whilePageIsAsked);
        clock.advance(60000);
        EXPECT_EQ(engine->callsFor.value(row ? file : letter), 1);
        EXPECT_TRUE(waiting().isEmpty());
        EXPECT_FALSE(window->rowDue());
        expectOneLoopRunning();
    }
}

// Adds helpers to queue documents and to read a row's status straight from the queue database.
class SendLoop : public RelayFixture {
protected:
    // Queues `rows` attachments through one document and takes it in.
    void queueDocument(const QString& name, int rows) {
        // With rows 0 the document names no attachment; with 1 it names only the XML; with 2 it
        // names both the XML and the PDF. Each file is created under docs first.
        QString xml, pdf;
        if (rows > 0) {
            install.writeFile(u"docs/"_qs + name + u".xml"_qs, "<xml/>");
            xml = install.path(u"docs/"_qs + name + u".xml"_qs);
        }
        if (rows > 1) {
            install.writeFile(u"docs/"_qs + name + u".pdf"_qs, "%PDF");
            pdf = install.path(u"docs/"_qs + name + u".pdf"_qs);
        }
        handOff(name, ansiLines(HandOff::documentFileLines({u"1187654321"_qs, u"doc"_qs, xml, pdf})));
    }

    // The queue's named connection is looked up without opening it. A failed query or a missing
    // row gives an empty string.
    QString statusOf(qint64 id) const {
        QSqlQuery query(QSqlDatabase::database(window->fila().connection(), false));
        query.prepare(u"select status from filaprocesso where id = :id"_qs);
        query.bindValue(u":id"_qs, id);
        return query.exec() && query.next() ? query.value(0).toString() : QString();
    }
};

// At 6000 ms the intake takes the document and starts the send timer. The first attachment goes at
// 14000 ms and the second at 22000 ms; only then does the intake resume and take the letter.
TEST_F(SendLoop, OneRowPerEightSecondsAndIntakeWaits) {
    startConnected();
    queueDocument(u"ArquivoEnvio_A_u_1.ini"_qs, 2);
    clock.advance(6000);
    ASSERT_TRUE(window->filamensagem().isActive());
    // A letter arriving meanwhile waits for the queue to drain.
    handOff(u"ANIVER1187654321.ini"_qs, "x\r\n");
    // 7999 then 1 ms pins the first send exactly on the 8000 ms tick.
    clock.advance(7999);
    EXPECT_TRUE(engine->files.isEmpty());
    clock.advance(1);
    EXPECT_EQ(engine->files.size(), 1);
    EXPECT_EQ(waiting().size(), 1);
    expectOneLoopRunning();
    clock.advance(8000);
    EXPECT_EQ(engine->files.size(), 2);
    EXPECT_TRUE(window->tmrVerificaArquivos().isActive());
    expectOneLoopRunning();
    clock.advance(6000);
    EXPECT_TRUE(waiting().isEmpty());
}

// After a throwing send, the row still counts as waiting but is not due again at once. The same
// happens to the second row on the next tick.
TEST_F(SendLoop, EngineThrowingStillLeavesExactlyOneLoop) {
    startConnected();
    queueDocument(u"ArquivoEnvio_A_u_1.ini"_qs, 2);
    clock.advance(6000);
    engine->throwOnSendFile = true;
    clock.advance(8000);
    expectOneLoopRunning();
    EXPECT_TRUE(window->filamensagem().isActive()); // the other row still waits
    clock.advance(8000);
    expectOneLoopRunning();
    EXPECT_TRUE(window->tmrVerificaArquivos().isActive());
    // Neither row went: neither is marked as sent, and neither is offered again.
    EXPECT_EQ(window->fila().waitingCount(), 2);
    EXPECT_FALSE(window->rowDue());
    EXPECT_TRUE(engine->files.isEmpty());
}

// An attachment that did not go (not readable, not taken or refused by the page) is never marked
// "ENVIADO". Its row goes behind the others, is tried again after a pause, and is closed, still
// "NAOENVIADO", once three attempts spread over ten connected minutes have failed.
TEST_F(SendLoop, AnAttachmentThatDidNotGoIsNeverMarkedSentAndIsGivenUpAfterItsAttempts) {
    startConnected();
    install.writeFile(u"docs/vazio.pdf"_qs, "");
    install.writeFile(u"docs/ok.pdf"_qs, "%PDF");
    // A link to a missing target gives a path that exists as a name but cannot be read.
    ASSERT_TRUE(QFile::link(install.path(u"nowhere/x.pdf"_qs), install.path(u"docs/ilegivel.pdf"_qs)));
    const QString bad = u"1199990000"_qs;
    const struct {
        const char* what;
        QString file;
        FakeRelayEngine::Page page;
    } cases[] = {
        {"missing file", install.path(u"docs/falta.pdf"_qs), FakeRelayEngine::Page::Takes},
        {"empty file", install.path(u"docs/vazio.pdf"_qs), FakeRelayEngine::Page::Takes},
        {"unreadable file", install.path(u"docs/ilegivel.pdf"_qs), FakeRelayEngine::Page::Takes},
        {"page does not take it", install.path(u"docs/ok.pdf"_qs), FakeRelayEngine::Page::NotTaken},
        {"page refuses it", install.path(u"docs/ok.pdf"_qs), FakeRelayEngine::Page::Refuses},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeWindow();
        startConnected();
        // Only the bad number gets the case's page behaviour; the second row's number is always
        // taken.
        engine->pageFor = {{bad, c.page}};
        QString error;
        ASSERT_TRUE(window->fila().insert(bad, c.file, clock.now(), &error));
        // The bad row was inserted first, so it is the one due now.
        const qint64 id = window->rowDue()->id;
        ASSERT_TRUE(
            window->fila().insert(u"1187654321"_qs, install.path(u"docs/ok.pdf"_qs), clock.now(), &error));
        clock.advance(6000 + 8000);
        const QDateTime firstAttempt = clock.now();
        EXPECT_EQ(engine->callsFor.value(c.file), 1);
        EXPECT_EQ(statusOf(id), u"NAOENVIADO");
        // The next row goes at the next tick, and the intake runs while the first one pauses.
        clock.advance(8000);
        EXPECT_EQ(engine->files.size(), 1);
        EXPECT_TRUE(window->tmrVerificaArquivos().isActive());
        handOff(u"ANIVER1133334444.ini"_qs, "parabens\r\n");
        clock.advance(6000);
        EXPECT_TRUE(waiting().isEmpty());
        QFile::remove(install.path(u"EnvioWhats/Enviados/ANIVER1133334444.ini"_qs));

        std::optional<SendAttempts::Record> record;
        // Polls each connected minute, for at most an hour, until the bad row's attempt record is
        // closed.
        for (int minute = 0; minute < 60; ++minute) {
            record = window->attempts().find(SendAttempts::rowKey(id));
            if (record && record->encerrada)
                break;
            clock.advance(60000);
        }
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->encerrada);
        EXPECT_GE(record->tentativas, SendAttempts::kGiveUpAttempts);
        // The record closes no sooner than the connected give-up span after the first attempt, and
        // no later than two retry pauses beyond it.
        EXPECT_GE(firstAttempt.msecsTo(record->ultima), SendAttempts::kGiveUpConnectedMs);
        EXPECT_LE(firstAttempt.msecsTo(record->ultima),
                  SendAttempts::kGiveUpConnectedMs + 2 * SendAttempts::kRetryPauseMs);
        const int calls = engine->callsFor.value(c.file);
        // Thirty more minutes bring no new call: a closed row is never tried again and stays
        // NAOENVIADO.
        clock.advance(30 * 60 * 1000);
        EXPECT_EQ(engine->callsFor.value(c.file), calls);
        EXPECT_EQ(statusOf(id), u"NAOENVIADO");
        EXPECT_FALSE(window->rowDue());
        EXPECT_EQ(window->attempts().openRowCount(), 0);
        EXPECT_EQ(engine->files.size(), 1);
        expectOneLoopRunning();
    }
}

// An attachment whose call may still be running in the page is not handed over again; the
// page's answer, however late, marks its row.
TEST_F(SendLoop, ARowStillRunningIsNotHandedOverAgainAndItsLateAnswerCounts) {
    // The Late page never answers within the wait. Twenty minutes bring one call only, the intake
    // keeps going, and the row stays NAOENVIADO.
    startConnected();
    install.writeFile(u"docs/grande.pdf"_qs, "%PDF");
    const QString file = install.path(u"docs/grande.pdf"_qs);
    const QString late = u"1199990000"_qs;
    engine->pageFor = {{late, FakeRelayEngine::Page::Late}};
    QString error;
    ASSERT_TRUE(window->fila().insert(late, file, clock.now(), &error));
    const qint64 id = window->fila().nextWaiting()->id;
    clock.advance(6000 + 8000);
    handOff(u"ANIVER1133334444.ini"_qs, "parabens\r\n");
    clock.advance(20 * 60 * 1000);
    EXPECT_EQ(engine->callsFor.value(file), 1);
    EXPECT_TRUE(waiting().isEmpty()); // the intake went on
    EXPECT_EQ(statusOf(id), u"NAOENVIADO");

    // The late Taken answer marks the row ENVIADO by the next intake tick, still without a second
    // call.
    engine->answerLate(PageOutcome::Taken);
    clock.advance(6000);
    EXPECT_EQ(statusOf(id), u"ENVIADO");
    EXPECT_EQ(engine->callsFor.value(file), 1);
    ASSERT_EQ(engine->files.size(), 1);
    expectOneLoopRunning();
}

// A row queued before login and a waiting letter: after login the row is sent on the first 8000 ms
// tick, before the intake takes the letter 6000 ms later.
TEST_F(SendLoop, RowsLeftFromAnEarlierRunGoOutRightAfterTheLogin) {
    ASSERT_TRUE(window->FormCreate());
    QString error;
    install.writeFile(u"docs/old.pdf"_qs, "%PDF");
    ASSERT_TRUE(
        window->fila().insert(u"1187654321"_qs, install.path(u"docs/old.pdf"_qs), clock.now(), &error));
    handOff(u"ANIVER1187654321.ini"_qs, "x\r\n");
    startConnected();
    EXPECT_TRUE(window->filamensagem().isActive());
    expectOneLoopRunning();
    clock.advance(8000);
    ASSERT_EQ(engine->files.size(), 1);
    EXPECT_EQ(engine->files[0].text, install.path(u"docs/old.pdf"_qs));
    EXPECT_TRUE(window->tmrVerificaArquivos().isActive());
    clock.advance(6000);
    EXPECT_TRUE(waiting().isEmpty());
}

// 500 letters and 50 two-attachment documents are handed off. Intake ticks repeat, capped at 1000,
// until nothing waits, and 20000 ms more drain the last sends.
TEST_F(SendLoop, BurstOf500LettersAnd50Documents) {
    startConnected();
    for (int i = 0; i < 500; ++i)
        handOff(u"ANIVER11%1.ini"_qs.arg(10000000 + i), "parabens\r\n");
    for (int i = 0; i < 50; ++i)
        queueDocument(u"ArquivoEnvio_CAIXA01_maria_%1.ini"_qs.arg(i, 3, 10, QChar(u'0')), 2);
    int ticks = 0;
    while (!waiting().isEmpty() && ticks++ < 1000)
        clock.advance(6000);
    clock.advance(20000);
    EXPECT_TRUE(waiting().isEmpty());
    // 550 handed-off files (500 letters and 50 documents) end in Enviados. All 100 attachments go
    // out, each exactly once.
    EXPECT_EQ(filesIn(u"EnvioWhats/Enviados"_qs).size(), 550);
    EXPECT_TRUE(filesIn(u"EnvioWhats/NaoEnviados"_qs).isEmpty());
    EXPECT_EQ(engine->texts.size(), 550);
    ASSERT_EQ(engine->files.size(), 100);
    QSet<QString> handed;
    for (const auto& f : engine->files)
        handed.insert(f.text);
    EXPECT_EQ(handed.size(), 100);
    EXPECT_FALSE(window->fila().nextWaiting());
    expectOneLoopRunning();
}

TEST_F(SendLoop, RestartAfterAKillLosesNothing) {
    startConnected();
    queueDocument(u"ArquivoEnvio_A_u_1.ini"_qs, 2);
    queueDocument(u"ArquivoEnvio_A_u_2.ini"_qs, 2);
    // The extra 300 ms follows the existing comment's timeline: the first document is in and its
    // XML has been handed over when the window is replaced.
    clock.advance(6000 + 300 + 8000); // first document in, its XML handed over
    ASSERT_EQ(engine->files.size(), 1);
    // Killed here: a new process opens the same database and folders.
    makeWindow();
    startConnected();
    // The old row goes out first, then the second document is taken in with its two rows.
    clock.advance(60000);
    QStringList sent;
    for (const auto& f : engine->files)
        sent.append(QFileInfo(f.text).fileName());
    // The first document's PDF goes before the second document's two rows. Both documents end in
    // Enviados.
    EXPECT_EQ(sent, (QStringList{u"ArquivoEnvio_A_u_1.ini.pdf"_qs, u"ArquivoEnvio_A_u_2.ini.xml"_qs,
                                 u"ArquivoEnvio_A_u_2.ini.pdf"_qs}));
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_EQ(filesIn(u"EnvioWhats/Enviados"_qs).size(), 2);
}

} // namespace
