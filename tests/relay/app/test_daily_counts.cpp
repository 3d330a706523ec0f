// The counts of the last 24 hours that the relay's state file carries, from its own history lines.

#include "ManualClock.h"
#include "TempInstall.h"

#include "common/history/HistoryFiles.h"
#include "relay/app/DailyCounts.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using Contagens = RelayStateFile::Contagens;

class DailyCountsTest : public ::testing::Test {
protected:
    const QString origin = History::relayOrigin(u"CAIXA01"_qs);

    void line(qint64 minutesAgo, QLatin1StringView evento, const QString& id = {},
              QLatin1StringView canal = History::canalWhatsApp) {
        History::Record r;
        r.quando = clock.now().addSecs(-60 * minutesAgo);
        r.canal = canal;
        r.evento = evento;
        r.destino = u"5511912345678"_qs;
        r.id = id;
        ASSERT_TRUE(History::Writer(install.folder(), origin).append(r));
    }
    void raw(const QDate& month, const QByteArray& bytes) {
        QFile file(History::filePath(install.folder(), origin, month));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }

    TempInstall install;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(10, 0))};
};

TEST_F(DailyCountsTest, CountsTheLinesOfTheLast24HoursAsTimeGoesOn) {
    using namespace History;
    line(25 * 60, eventoEnviado, u"old"_qs); // 25 h ago: not counted
    line(23 * 60, eventoEnviado, u"a"_qs);
    line(23 * 60 - 1, eventoEntregue, u"a"_qs);
    line(23 * 60 - 2, eventoLido, u"a"_qs); // read after delivered: delivered once
    line(60, eventoEnviado, u"b"_qs);
    line(59, eventoLido, u"b"_qs); // read without a delivery report: delivered too
    line(50, eventoServidor, u"b"_qs);
    line(40, eventoNaoEntregue, u"c"_qs);
    line(30, eventoSemWhatsApp);
    line(20, eventoDescadastrado);
    line(10, eventoNaoEnviado);
    line(5, eventoEnviado, {}, canalEmail); // another channel
    raw(clock.today(), "{not json}\n{\"evento\":\"enviado\",\"canal\":\"whatsapp\"}\n");
    History::Record late;
    late.quando = clock.now().addSecs(-60);
    late.canal = canalWhatsApp;
    late.evento = eventoEnviado;
    late.destino = u"5521998765432"_qs;
    const QByteArray whole = toLine(late);
    raw(clock.today(), whole.left(20));

    DailyCounts counts(install.folder(), origin);
    EXPECT_EQ(counts.at(clock.now()), (Contagens{2, 2, 2, 1, 1, 1}));
    // A new run reads the same day back.
    EXPECT_EQ(DailyCounts(install.folder(), origin).at(clock.now()), (Contagens{2, 2, 2, 1, 1, 1}));

    // The half-written line is counted once it is whole; new lines come in, old ones drop out.
    raw(clock.today(), whole.mid(20));
    clock.advance(65 * 60 * 1000);
    line(0, eventoEnviado, u"d"_qs);
    line(0, eventoEntregue, u"d"_qs);
    EXPECT_EQ(counts.at(clock.now()), (Contagens{3, 2, 1, 1, 1, 1})); // "a" dropped out
    clock.advance(24LL * 60 * 60 * 1000 + 60000);
    EXPECT_EQ(counts.at(clock.now()), Contagens{});
}

// Just after a month begins, the day before lies in last month's file.
TEST_F(DailyCountsTest, ReadsLastMonthsFileAcrossTheMonthsEnd) {
    clock.setNow(QDateTime(QDate(2027, 1, 1), QTime(6, 0)));
    line(7 * 60, History::eventoEnviado, u"a"_qs); // 31/12 23:00
    line(60, History::eventoEnviado, u"b"_qs);
    DailyCounts counts(install.folder(), origin);
    EXPECT_EQ(counts.at(clock.now()).enviados, 2);
    clock.advance(20LL * 60 * 60 * 1000);
    EXPECT_EQ(counts.at(clock.now()).enviados, 1);
}

} // namespace
