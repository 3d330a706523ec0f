// One relay per installation: a relay that starts while the relay of another computer keeps the
// lease in the state file starts no browser and ends, leaving that state alone; a lease that is no
// longer renewed is taken over after three minutes, judged on this relay's clock alone.
#include "RelayFixture.h"

#include "common/platform/RelayStateFile.h"
#include "common/platform/SystemNames.h"

using RelayStateFile::Estado;

namespace {

class RelayLeaseTest : public RelayFixture {
protected:
    // The relay of another computer, on that computer's clock (hours behind this one).
    void otherRelayRuns(Estado estado = Estado::Conectado) {
        other = std::make_unique<RelayStatePublisher>(install.path(RelayStateFile::fileName()),
                                                      u"PC-CAIXA"_qs, otherClock, [] { return 0; });
        other->setEstado(estado);
    }
    // Both computers' time moves on, a second at a time.
    void advance(int seconds) {
        for (int s = 0; s < seconds; ++s) {
            otherClock.advance(1000);
            clock.advance(1000);
        }
    }
    RelayStateFile::State state() const {
        return RelayStateFile::read(install.path(RelayStateFile::fileName())).state;
    }
    QByteArray stateBytes() const { return install.readFile(RelayStateFile::fileName()); }

    ManualClock otherClock{QDateTime(QDate(2026, 12, 13), QTime(6, 17, 41))};
    std::unique_ptr<RelayStatePublisher> other;
};

TEST_F(RelayLeaseTest, ASecondRelayEndsWhileTheLeaseIsRenewed) {
    otherRelayRuns();
    ASSERT_TRUE(window->FormCreate()) << "it watches before it decides";
    EXPECT_TRUE(window->lease().watching());
    EXPECT_TRUE(window->tray().status().contains(u"PC-CAIXA")) << window->tray().status().toStdString();
    advance(30);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(engine->qrStarts, 0);
    EXPECT_EQ(state().computador, u"PC-CAIXA");

    // The other relay's minute rewrite: the lease is alive, and this relay ends without a browser.
    advance(40);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(engine->qrStarts, 0) << "no browser may start";
    EXPECT_FALSE(window->inicia().isActive());
    EXPECT_TRUE(window->tray().status().contains(u"PC-CAIXA"));
    EXPECT_TRUE(window->tray().status().contains(u"não será iniciado"));
    // The other relay's state is as it wrote it, and stays its own.
    EXPECT_EQ(state().sessao, other->sessao());
    EXPECT_EQ(state().estado, Estado::Conectado);
    const QByteArray before = stateBytes();
    advance(300);
    EXPECT_EQ(state().sessao, other->sessao());
    EXPECT_NE(stateBytes(), before) << "the other relay goes on renewing its lease";
    EXPECT_EQ(engine->qrStarts, 0);
}

TEST_F(RelayLeaseTest, ALeaseNotRenewedForThreeMinutesIsTakenOver) {
    otherRelayRuns();
    other.reset(); // killed: it renews nothing any more
    const QByteArray left = stateBytes();
    ASSERT_TRUE(window->FormCreate());
    advance(180);
    EXPECT_EQ(stateBytes(), left) << "nothing is written while the lease is watched";
    EXPECT_EQ(engine->qrStarts, 0);
    advance(10);
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(window->lease().watching());
    EXPECT_TRUE(window->tray().status().isEmpty());
    EXPECT_EQ(engine->qrStarts, 1);
    EXPECT_EQ(state().computador, GetComputerNameFunc());
    EXPECT_EQ(state().sessao, window->estado().sessao());
    EXPECT_EQ(state().estado, Estado::AguardandoLogin);
}

// No lease to wait for: the relay starts at once.
TEST_F(RelayLeaseTest, ReleasedOrOwnLeasesStartAtOnce) {
    struct Case {
        const char* name;
        QString computador;
        Estado estado;
    };
    const QList<Case> cases{
        {"another computer's relay ended in order", u"PC-CAIXA"_qs, Estado::Encerrado},
        {"another computer's relay lost its session", u"PC-CAIXA"_qs, Estado::Desconectado},
        {"this computer's own relay, killed", GetComputerNameFunc(), Estado::Conectado},
        {"no state file", QString(), Estado::Conectado},
    };
    for (const Case& c : cases) {
        QFile::remove(install.path(RelayStateFile::fileName()));
        if (!c.computador.isEmpty()) {
            RelayStateFile::State held;
            held.estado = c.estado;
            held.desde = held.atualizado = otherClock.now();
            held.computador = c.computador;
            held.sessao = u"outra"_qs;
            ASSERT_TRUE(RelayStateFile::write(install.path(RelayStateFile::fileName()), held));
        }
        makeWindow();
        ASSERT_TRUE(window->FormCreate()) << c.name;
        EXPECT_FALSE(window->lease().watching()) << c.name;
        EXPECT_EQ(state().sessao, window->estado().sessao()) << c.name;
        clock.advance(200);
        EXPECT_EQ(engine->qrStarts, 1) << c.name;
    }
}

// The other relay ends in order while it is watched: its lease is free at once.
TEST_F(RelayLeaseTest, ALeaseReleasedWhileWatchedIsTakenAtOnce) {
    otherRelayRuns(Estado::AguardandoLogin);
    ASSERT_TRUE(window->FormCreate());
    advance(20);
    other->stop(Estado::Encerrado);
    advance(5);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(state().sessao, window->estado().sessao());
    clock.advance(200);
    EXPECT_EQ(engine->qrStarts, 1);
}

// Two relays that found no lease at the same moment both took it: the one whose lease was written
// over ends without a word in the file, and the other keeps it.
TEST_F(RelayLeaseTest, OfTwoRelaysThatTookTheLeaseTheLastToWriteKeepsIt) {
    ASSERT_TRUE(window->FormCreate());
    clock.advance(200);
    EXPECT_EQ(engine->qrStarts, 1);
    advance(12);
    EXPECT_EQ(quits, 0) << "its own lease is no reason to end";
    otherRelayRuns(Estado::Iniciando);
    advance(RelayLease::kLookMs / 1000);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(engine->shutdowns, 1);
    EXPECT_EQ(state().sessao, other->sessao());
    EXPECT_EQ(state().estado, Estado::Iniciando);
    advance(120);
    EXPECT_EQ(state().sessao, other->sessao());
}

} // namespace
