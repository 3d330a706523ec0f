#include "common/platform/RelayStateFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using RelayStateFile::Estado;
using RelayStateFile::ReadResult;

namespace {

QDateTime at(int h, int m, int s = 0) {
    return QDateTime(QDate(2026, 12, 13), QTime(h, m, s));
}

RelayStateFile::State sample() {
    RelayStateFile::State state;
    state.estado = Estado::AguardandoLogin;
    state.desde = at(14, 5, 7);
    state.atualizado = at(14, 9, 30);
    state.computador = u"BALCÃO-01"_qs;
    state.ultimoEnvio = at(13, 58, 2);
    state.filaPendente = 3;
    state.sessao = u"5f0c"_qs;
    state.erro = u"o navegador não inicia:\nsaiu com o código 1"_qs;
    return state;
}

} // namespace

TEST(RelayStateFile, WrittenInTheShopsFormAndReadBack) {
    const QByteArray bytes = RelayStateFile::toBytes(sample());
    EXPECT_EQ(bytes, QByteArray("[PARLOMAT]\r\n"
                                "Estado=AguardandoLogin\r\n"
                                "Desde=13/12/2026 14:05:07\r\n"
                                "Atualizado=13/12/2026 14:09:30\r\n"
                                "Computador=BALC\xC3O-01\r\n"
                                "UltimoEnvio=13/12/2026 13:58:02\r\n"
                                "FilaPendente=3\r\n"
                                "Sessao=5f0c\r\n"
                                "Erro=o navegador n\xE3o inicia: saiu com o c\xF3"
                                "digo 1\r\n"));

    const auto back = RelayStateFile::parse(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->estado, Estado::AguardandoLogin);
    EXPECT_EQ(back->desde, at(14, 5, 7));
    EXPECT_EQ(back->atualizado, at(14, 9, 30));
    EXPECT_EQ(back->computador, u"BALCÃO-01"_qs);
    EXPECT_EQ(back->ultimoEnvio, at(13, 58, 2));
    EXPECT_EQ(back->filaPendente, 3);
    EXPECT_EQ(back->sessao, u"5f0c"_qs);
    EXPECT_EQ(RelayStateFile::erroText(*back), u"Erro: o navegador não inicia: saiu com o código 1"_qs);

    for (Estado estado : {Estado::Iniciando, Estado::AguardandoLogin, Estado::Conectado, Estado::Desconectado,
                          Estado::Encerrado, Estado::Reconectando})
        EXPECT_EQ(RelayStateFile::estadoOf(RelayStateFile::estadoText(estado)), estado);
}

TEST(RelayStateFile, AnythingButAWholeStateReadsAsNothing) {
    const QByteArray whole = RelayStateFile::toBytes(sample());
    const QByteArray cases[] = {
        "",
        "\x00\x01\xff garbage \x89PNG",
        whole.left(whole.indexOf("Atualizado")), // cut before Atualizado
        QByteArray(whole).replace("AguardandoLogin", "Dormindo"),
        QByteArray(whole).replace("13/12/2026 14:09:30", "ontem"),
        QByteArray(whole).replace("[PARLOMAT]", "[OUTRO]"),
    };
    for (const QByteArray& bytes : cases)
        EXPECT_FALSE(RelayStateFile::parse(bytes)) << bytes.toStdString();

    // A relay that has sent nothing yet, and a queue count that does not read.
    QByteArray partial = QByteArray(whole).replace("13/12/2026 13:58:02", "").replace("=3", "=x");
    const auto state = RelayStateFile::parse(partial);
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->ultimoEnvio.isValid());
    EXPECT_EQ(state->filaPendente, 0);

    // A state written before the lease and the error were kept.
    const auto older = RelayStateFile::parse(whole.left(whole.indexOf("Sessao")));
    ASSERT_TRUE(older);
    EXPECT_TRUE(older->sessao.isEmpty());
    EXPECT_TRUE(older->erro.isEmpty());
}

TEST(RelayStateFile, ReaderTellsMissingFromUnreadable) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"estado.ini"_qs);
    EXPECT_EQ(RelayStateFile::read(path).kind, ReadResult::Kind::Missing);

    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("Estado=");
    garbage.close();
    EXPECT_EQ(RelayStateFile::read(path).kind, ReadResult::Kind::Unreadable);

    ASSERT_TRUE(RelayStateFile::write(path, sample()));
    const ReadResult read = RelayStateFile::read(path);
    EXPECT_EQ(read.kind, ReadResult::Kind::Read);
    EXPECT_EQ(read.state.computador, u"BALCÃO-01"_qs);
}

TEST(RelayStateFile, StaleAfterThreeMinutesWithoutARewrite) {
    const auto state = sample(); // rewritten at 14:09:30
    EXPECT_FALSE(RelayStateFile::isStale(state, at(14, 9, 30)));
    EXPECT_FALSE(RelayStateFile::isStale(state, at(14, 12, 30)));
    EXPECT_TRUE(RelayStateFile::isStale(state, at(14, 12, 31)));
}

// A reader on another computer judges a state's age on its own clock: how long it has seen the same
// Atualizado, whatever the relay's clock says.
TEST(RelayStateFile, ObserverJudgesAgeOnTheReadersOwnClock) {
    RelayStateFile::Observer observer;
    const QDateTime reader = at(14, 0);
    EXPECT_FALSE(observer.isStale(reader));
    EXPECT_FALSE(observer.relayNow(reader).isValid());

    auto state = sample();
    state.atualizado = reader.addSecs(-2 * 3600); // the relay's clock two hours behind
    observer.saw(state, reader);
    EXPECT_FALSE(observer.isStale(reader.addSecs(180)));
    EXPECT_TRUE(observer.isStale(reader.addSecs(181)));
    EXPECT_EQ(observer.relayNow(reader.addSecs(60)), state.atualizado.addSecs(60));

    state.atualizado = state.atualizado.addSecs(60); // rewritten; seen late
    observer.saw(state, reader.addSecs(200));
    observer.saw(state, reader.addSecs(300)); // the same state again is no rewrite
    EXPECT_FALSE(observer.isStale(reader.addSecs(380)));
    EXPECT_TRUE(observer.isStale(reader.addSecs(381)));

    state.atualizado = reader.addSecs(3600); // a clock ahead changes nothing either
    observer.saw(state, reader.addSecs(400));
    EXPECT_FALSE(observer.isStale(reader.addSecs(580)));
    EXPECT_TRUE(observer.isStale(reader.addSecs(581)));
}

// A reader polling while the relay rewrites the file in a burst sees a whole state every time.
TEST(RelayStateFile, AReaderNeverSeesAHalfFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"estado.ini"_qs);
    ASSERT_TRUE(RelayStateFile::write(path, sample()));

    std::atomic<bool> done = false;
    std::thread writer([&] {
        auto state = sample();
        for (int i = 0; i < 500; ++i) {
            state.filaPendente = i;
            // Long and short names in turn, so that a torn read would show.
            state.computador = i % 2 ? QString(300, u'x') : u"PC"_qs;
            RelayStateFile::write(path, state);
        }
        done = true;
    });
    int reads = 0;
    int whole = 0;
    while (!done) {
        const ReadResult read = RelayStateFile::read(path);
        ++reads;
        if (read.kind == ReadResult::Kind::Read)
            ++whole;
        else
            ADD_FAILURE() << "kind " << int(read.kind);
    }
    writer.join();
    EXPECT_GT(reads, 10);
    EXPECT_EQ(whole, reads);
}

// The counts of the last 24 hours come after the keys older notifiers read, which read on as before;
// a file without them (an older relay) has none.
TEST(RelayStateFile, CountsOfTheLastDayAreNewKeysAtTheEnd) {
    RelayStateFile::State state = sample();
    EXPECT_FALSE(RelayStateFile::parse(RelayStateFile::toBytes(state))->contagens24h);

    state.contagens24h = RelayStateFile::Contagens{120, 100, 40, 2, 1, 3};
    const QByteArray bytes = RelayStateFile::toBytes(state);
    const QByteArray older = RelayStateFile::toBytes(sample());
    ASSERT_TRUE(bytes.startsWith(older));
    EXPECT_EQ(bytes.mid(older.size()), QByteArray("Enviados24h=120\r\n"
                                                  "Entregues24h=100\r\n"
                                                  "Lidos24h=40\r\n"
                                                  "NaoEntregues24h=2\r\n"
                                                  "SemWhatsApp24h=1\r\n"
                                                  "Descadastrados24h=3\r\n"));
    const auto back = RelayStateFile::parse(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->contagens24h, state.contagens24h);
    EXPECT_EQ(back->estado, Estado::AguardandoLogin);
    EXPECT_EQ(back->filaPendente, 3);

    // A count that does not read is 0; the others stay.
    const auto bent = RelayStateFile::parse(QByteArray(bytes).replace("Lidos24h=40", "Lidos24h=-4x"));
    ASSERT_TRUE(bent && bent->contagens24h);
    EXPECT_EQ(bent->contagens24h->lidos, 0);
    EXPECT_EQ(bent->contagens24h->entregues, 100);
}
