#include "RelayFixture.h"
#include "common/text/HandOffFiles.h"
#include "relay/app/TerminationSignals.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QSet>

#include <csignal>

namespace {

using Main = RelayFixture;

TEST(RelayName, FirstFolderBelowTheRoot) {
    EXPECT_EQ(TfrmPrincipalWS::expectedExeName(u"/QORVA/Sistemas/Notificacao/"_qs), u"ParlomatQORVA.exe");
    EXPECT_EQ(TfrmPrincipalWS::expectedExeName(u"D:\\Loja\\Bin\\"_qs), u"ParlomatLoja.exe");
    EXPECT_EQ(TfrmPrincipalWS::expectedExeName(u"/"_qs), u"Parlomat.exe");
    EXPECT_EQ(TfrmPrincipalWS::expectedExeName(u"C:\\"_qs), u"Parlomat.exe");
}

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
    clock.advance(60000);
    EXPECT_EQ(waiting().size(), 1);
    EXPECT_FALSE(window->inicia().isActive());
}

TEST_F(Main, FourthCopyEnds) {
    runningCopies = 4;
    EXPECT_FALSE(window->FormCreate());
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window->inicia().isActive());
    EXPECT_FALSE(window->FecharWhats().isActive());
}

TEST_F(Main, LoginShowsTheQrCodeInTheConsole) {
    ASSERT_TRUE(window->FormCreate());
    clock.advance(200);
    EXPECT_EQ(engine->qrStarts, 1);
    EXPECT_TRUE(engine->topPanelHidden);
    EXPECT_EQ(engine->consoleCaption, u"Parlomat");
    EXPECT_TRUE(engine->consoleVisible);
    EXPECT_TRUE(engine->qrShowing);
    EXPECT_TRUE(prompt.shown.isEmpty());
    clock.advance(2000);
    EXPECT_EQ(engine->qrStarts, 1); // once only
}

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
    EXPECT_FALSE(engine->consoleVisible);
    EXPECT_EQ(engine->consoleCaption, u"Parlomat / 1187654321");
    EXPECT_TRUE(window->tmrVerificaArquivos().isActive());
    EXPECT_FALSE(window->mensagem().isActive());
    expectOneLoopRunning();
}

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
    const QImage image = window->tray().picture().pixmap(32, 32).toImage();
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 8);
}

TEST_F(Main, EndsWhenTheLastNotifierIsGoneOrTheEngineDisconnects) {
    startConnected();
    clock.advance(300000);
    EXPECT_EQ(quits, 0);
    notifierRuns = false;
    clock.advance(300000);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window->tmrVerificaArquivos().isActive());
    EXPECT_FALSE(window->filamensagem().isActive());

    for (int brute = 0; brute < 2; ++brute) {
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

class SendLoop : public RelayFixture {
protected:
    // Queues `rows` attachments through one document and takes it in.
    void queueDocument(const QString& name, int rows) {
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
};

TEST_F(SendLoop, OneRowPerEightSecondsAndIntakeWaits) {
    startConnected();
    queueDocument(u"ArquivoEnvio_A_u_1.ini"_qs, 2);
    clock.advance(6000);
    ASSERT_TRUE(window->filamensagem().isActive());
    // A letter arriving meanwhile waits for the queue to drain.
    handOff(u"ANIVER1187654321.ini"_qs, "x\r\n");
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
    EXPECT_FALSE(window->fila().nextWaiting());
    EXPECT_TRUE(engine->files.isEmpty());
}

// A row becomes "ENVIADO" only once the page has taken its file; until then it waits, the send
// loop keeps offering it and the intake stays off.
TEST_F(SendLoop, ARowThePageDidNotTakeStaysWaiting) {
    startConnected();
    queueDocument(u"ArquivoEnvio_A_u_1.ini"_qs, 1);
    clock.advance(6000);
    ASSERT_TRUE(window->filamensagem().isActive());
    engine->pageTakes = false;
    for (int i = 0; i < 3; ++i) {
        clock.advance(8000);
        EXPECT_TRUE(window->fila().nextWaiting().has_value());
        EXPECT_TRUE(window->filamensagem().isActive());
        expectOneLoopRunning();
    }
    EXPECT_EQ(engine->sendCalls, 1 + 3); // the text, then three offers of the row
    engine->pageTakes = true;
    clock.advance(8000);
    ASSERT_EQ(engine->files.size(), 1);
    EXPECT_FALSE(window->fila().nextWaiting());
    EXPECT_TRUE(window->tmrVerificaArquivos().isActive());
}

TEST_F(SendLoop, RowsLeftFromAnEarlierRunGoOutRightAfterTheLogin) {
    ASSERT_TRUE(window->FormCreate());
    QString error;
    ASSERT_TRUE(window->fila().insert(u"1187654321"_qs, u"/tmp/old.pdf"_qs, clock.now(), &error));
    handOff(u"ANIVER1187654321.ini"_qs, "x\r\n");
    startConnected();
    EXPECT_TRUE(window->filamensagem().isActive());
    expectOneLoopRunning();
    clock.advance(8000);
    ASSERT_EQ(engine->files.size(), 1);
    EXPECT_EQ(engine->files[0].text, u"/tmp/old.pdf");
    EXPECT_TRUE(window->tmrVerificaArquivos().isActive());
    clock.advance(6000);
    EXPECT_TRUE(waiting().isEmpty());
}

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
    EXPECT_EQ(sent, (QStringList{u"ArquivoEnvio_A_u_1.ini.pdf"_qs, u"ArquivoEnvio_A_u_2.ini.xml"_qs,
                                 u"ArquivoEnvio_A_u_2.ini.pdf"_qs}));
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_EQ(filesIn(u"EnvioWhats/Enviados"_qs).size(), 2);
}

} // namespace
