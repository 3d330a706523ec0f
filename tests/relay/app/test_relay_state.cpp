#include "RelayFixture.h"

#include "common/platform/RelayStateFile.h"
#include "common/platform/SystemNames.h"
#include <QCoreApplication>

using RelayStateFile::Estado;

namespace {

class RelayState : public RelayFixture {
protected:
    RelayStateFile::State state() const {
        const auto read = RelayStateFile::read(install.path(RelayStateFile::fileName()));
        EXPECT_EQ(read.kind, RelayStateFile::ReadResult::Kind::Read);
        return read.state;
    }
    QDateTime now() const { return clock.now(); }
};

// Start, QR code, login, a minute's rewrites, sends, the phone logging out.
TEST_F(RelayState, FollowsTheRelaysLife) {
    EXPECT_FALSE(QFile::exists(install.path(u"EnvioWhats/estado.ini"_qs)));
    ASSERT_TRUE(window->FormCreate());
    const QDateTime started = now();
    EXPECT_EQ(state().estado, Estado::Iniciando);
    EXPECT_EQ(state().desde, started);
    EXPECT_EQ(state().computador, GetComputerNameFunc());
    EXPECT_FALSE(state().ultimoEnvio.isValid());

    clock.advance(200); // the login brings the QR code up
    const QDateTime qrSince = now().addMSecs(-now().time().msec());
    EXPECT_EQ(state().estado, Estado::AguardandoLogin);
    EXPECT_EQ(state().desde, qrSince);

    // Waiting for the scan, the file is rewritten every minute and keeps its Desde.
    for (int minute = 1; minute <= 5; ++minute) {
        clock.advance(60000);
        EXPECT_LE(state().atualizado.secsTo(now()), 60) << minute;
        EXPECT_EQ(state().desde, qrSince);
        EXPECT_FALSE(RelayStateFile::isStale(state(), now()));
    }

    engine->connected = true;
    engine->reportMyNumber(u"551187654321"_qs);
    EXPECT_EQ(state().estado, Estado::AguardandoLogin); // until the connected notice
    clock.advance(1000);
    EXPECT_EQ(state().estado, Estado::Conectado);
    const QDateTime connectedSince = state().desde;
    EXPECT_EQ(connectedSince.secsTo(now()), 0);

    // A letter, then a document with two attachments.
    install.writeFile(u"docs/a.xml"_qs, "<xml/>");
    install.writeFile(u"docs/a.pdf"_qs, "%PDF");
    handOff(u"ANIVER1187654321.ini"_qs, "parabens\r\n");
    handOff(u"ArquivoEnvio_CX_u_1.ini"_qs,
            ansiLines(HandOff::documentFileLines({u"1187654321"_qs, u"doc"_qs, install.path(u"docs/a.xml"_qs),
                                                  install.path(u"docs/a.pdf"_qs)})));
    clock.advance(6000);
    EXPECT_EQ(state().ultimoEnvio.secsTo(now()), 0);
    clock.advance(6000); // the document: its text, two rows queued
    EXPECT_EQ(window->fila().waitingCount(), 2);
    clock.advance(8000);
    EXPECT_EQ(engine->files.size(), 1);
    EXPECT_EQ(state().ultimoEnvio.secsTo(now()), 0);
    EXPECT_EQ(state().filaPendente, 1);
    clock.advance(8000);
    EXPECT_EQ(engine->files.size(), 2);
    EXPECT_EQ(state().filaPendente, 0);
    EXPECT_EQ(state().desde, connectedSince);

    // The phone logs out: the engine reports the disconnection and the relay ends on it.
    clock.advance(30000);
    engine->onDisconnected();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(state().estado, Estado::Desconectado);
    EXPECT_EQ(state().desde.secsTo(now()), 0);
    // Nothing rewrites it any more: three minutes on, the state is stale.
    clock.advance(180000);
    EXPECT_EQ(state().estado, Estado::Desconectado);
    EXPECT_FALSE(RelayStateFile::isStale(state(), now()));
    clock.advance(1000);
    EXPECT_TRUE(RelayStateFile::isStale(state(), now()));
}

// The relay started again after the phone logged out waits for a scan; a new login connects it,
// and the orderly stop says so.
TEST_F(RelayState, ReconnectAndOrderlyStop) {
    startConnected();
    engine->onDisconnectedBrute();
    QCoreApplication::processEvents(); // the end comes on the next turn of the event loop
    EXPECT_EQ(state().estado, Estado::Desconectado);

    clock.advance(5000);
    makeWindow();
    ASSERT_TRUE(window->FormCreate());
    EXPECT_EQ(state().estado, Estado::Iniciando);
    clock.advance(200);
    EXPECT_EQ(state().estado, Estado::AguardandoLogin);
    engine->connected = true;
    engine->reportMyNumber(u"551187654321"_qs);
    clock.advance(1000);
    EXPECT_EQ(state().estado, Estado::Conectado);

    // A new login from the tray menu waits for a scan again.
    prompt.answers = {true};
    window->novoLogin();
    EXPECT_EQ(state().estado, Estado::AguardandoLogin);

    window->finishProgram();
    EXPECT_EQ(state().estado, Estado::Encerrado);
    const QDateTime stopped = state().atualizado;
    clock.advance(120000);
    EXPECT_EQ(state().atualizado, stopped);
}

// A browser that cannot run: the state says why, every workstation reads it, and the relay ends.
TEST_F(RelayState, ABrowserThatCannotRunEndsTheRelayWithTheReason) {
    engine->browserFails = u"o programa do navegador terminou com o código 1"_qs;
    engine->failQrStart = true;
    ASSERT_TRUE(window->FormCreate());
    clock.advance(200);
    QCoreApplication::processEvents(); // the end comes on the next turn of the event loop
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(RelayStateFile::erroText(state()),
              u"Erro: o navegador não inicia: o programa do navegador terminou com o código 1");
    EXPECT_TRUE(RelayStateFile::isBrowserFailure(state()));
    EXPECT_FALSE(RelayStateFile::holdsLease(state()));
    EXPECT_EQ(window->tray().status(),
              u"Erro: o navegador não inicia: o programa do navegador terminou com o código 1");
}

// The browser crashes under a connected relay and its page answers nothing for a quarter of an hour
// while it is brought back: the relay is not connected all that time. Nothing is handed to the
// page, nothing counts as an attempt, and the workstations read "Reconectando". The login that
// comes back connects the relay again, and what waited goes out.
TEST_F(RelayState, ABrowserBeingBroughtBackIsNotConnected) {
    startConnected();
    install.writeFile(u"docs/a.pdf"_qs, "%PDF");
    QString error;
    ASSERT_TRUE(window->fila().insert(u"1187654321"_qs, install.path(u"docs/a.pdf"_qs), clock.now(), &error));
    const qint64 row = window->rowDue()->id;
    engine->pageTakes = false;
    engine->setReconnecting(true);
    EXPECT_EQ(state().estado, Estado::Reconectando);
    handOff(u"ANIVER1187654321.ini"_qs, "parabens\r\n");
    for (int minute = 0; minute < 15; ++minute)
        clock.advance(60000);
    EXPECT_EQ(engine->sendCalls, 0);
    EXPECT_EQ(waiting(), QStringList{u"ANIVER1187654321.ini"_qs});
    EXPECT_TRUE(filesIn(u"EnvioWhats/NaoEnviados"_qs).isEmpty());
    EXPECT_FALSE(window->attempts().find(SendAttempts::fileKey(u"ANIVER1187654321.ini"_qs)));
    EXPECT_FALSE(window->attempts().find(SendAttempts::rowKey(row)));
    EXPECT_FALSE(window->tmrVerificaArquivos().isActive());
    EXPECT_FALSE(window->filamensagem().isActive());
    EXPECT_EQ(state().estado, Estado::Reconectando);
    EXPECT_FALSE(RelayStateFile::isStale(state(), now()));

    engine->pageTakes = true;
    engine->setReconnecting(false);
    engine->reportMyNumber(u"551187654321"_qs);
    clock.advance(1000);
    EXPECT_EQ(state().estado, Estado::Conectado);
    clock.advance(8000 + 6000);
    EXPECT_EQ(engine->files.size(), 1);
    EXPECT_TRUE(waiting().isEmpty());
    expectOneLoopRunning();
}

// A fourth copy ends at once and leaves the running relay's state alone; a relay killed while it
// wrote leaves a temporary file that the next start removes.
TEST_F(RelayState, AFourthCopyLeavesTheStateAloneAndLeftoversGo) {
    startConnected();
    const QByteArray running = install.readFile(u"EnvioWhats/estado.ini"_qs);
    FakeRelayEngine otherEngine;
    TfrmPrincipalWS fourth(install.folder(), otherEngine, clock, prompt,
                           {[](const QString&) { return 4; }, [] { return ProcessTable{ProcessRow{}}; }});
    EXPECT_FALSE(fourth.FormCreate());
    EXPECT_EQ(install.readFile(u"EnvioWhats/estado.ini"_qs), running);

    makeWindow();
    install.writeFile(u"EnvioWhats/~estado.ini.k3x9.tmp"_qs, "[PARLOMAT]\r\nEst");
    ASSERT_TRUE(window->FormCreate());
    EXPECT_EQ(filesIn(u"EnvioWhats"_qs), QStringList{u"estado.ini"_qs});
}

} // namespace
