/*
 * Checks the reading side of the history: MessageJoiner folds history lines into messages and
 * reports which message keys changed or went, updateOf turns that into an update for
 * SentMessagesModel, and SentMessagesFilter on top filters, searches and sorts the rows that
 * historyCsv exports. Both models run under QAbstractItemModelTester in warning mode, so a broken
 * model signal is reported as a warning instead of stopping the test.
 */
#include "HistoryLines.h"

#include "notifier/history/HistoryCsv.h"
#include "notifier/history/MessageJoiner.h"
#include "notifier/history/SentMessagesFilter.h"
#include "notifier/history/SentMessagesModel.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace History;
using namespace HistoryLines;

namespace {

// Dereferences joiner.message for each changed key, so every key reported as changed must still be
// held by the joiner.
HistoryUpdate updateOf(const MessageJoiner& joiner, const MessageJoiner::Changes& changes) {
    HistoryUpdate update;
    for (const quint32 key : changes.changed)
        update.upserts << *joiner.message(key);
    update.removed = changes.removed.values();
    return update;
}

// Display text of column c for each row, in the model's current order.
QStringList column(const QAbstractItemModel& model, int c) {
    QStringList values;
    for (int r = 0; r < model.rowCount(); ++r)
        values << model.index(r, c).data().toString();
    return values;
}

// Four messages over three channels and three weeks.
class HistoryModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Six lines make four messages: each letter joins the relay line naming the same .ini file
        // although its number lacks the 55, while the e-mail and the SMS stand alone; "=CARLOS" is
        // there for the CSV test.
        apply(
            {letter(u"2026-12-14 10:00:00"_qs, u"ANIVER1187654321.ini"_qs, u"1187654321"_qs, u"ANA SOUZA"_qs),
             relay(u"2026-12-14 10:00:06"_qs, eventoEnviado, u"5511987654321"_qs, u"ANIVER1187654321.ini"_qs,
                   u"m1"_qs),
             direct(u"2026-12-10 08:00:00"_qs, canalEmail, eventoNaoEnviado, u"bia@loja.com.br"_qs,
                    u"550 caixa; \"cheia\""_qs),
             direct(u"2026-11-20 08:00:00"_qs, canalSms, eventoEnviado, u"5521912345678"_qs),
             letter(u"2026-12-01 09:00:00"_qs, u"CONTAS2133334444.ini"_qs, u"2133334444"_qs, u"=CARLOS"_qs),
             relay(u"2026-12-01 09:00:06"_qs, eventoSemWhatsApp, u"552133334444"_qs,
                   u"CONTAS2133334444.ini"_qs, {})});
    }
    void apply(const QList<Record>& lines) { model.apply(updateOf(joiner, joiner.add(lines))); }

    MessageJoiner joiner;
    SentMessagesModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
    // Members start in declaration order, so the model exists before the filter and the testers
    // take its address.
    SentMessagesFilter rows{model};
    QAbstractItemModelTester rowsTester{&rows, QAbstractItemModelTester::FailureReportingMode::Warning};
};

} // namespace

TEST_F(HistoryModelTest, OneRowPerMessageNewestFirstWithItsColumns) {
    ASSERT_EQ(rows.rowCount(), 4);
    // Newest first; a joined message shows the letter's time, 10:00, not the relay's 10:00:06.
    EXPECT_EQ(column(rows, SentMessagesModel::DataHora),
              (QStringList{u"14/12/2026 10:00"_qs, u"10/12/2026 08:00"_qs, u"01/12/2026 09:00"_qs,
                           u"20/11/2026 08:00"_qs}));
    EXPECT_EQ(column(rows, SentMessagesModel::Canal),
              (QStringList{u"WhatsApp"_qs, u"E-mail"_qs, u"WhatsApp"_qs, u"SMS"_qs}));
    EXPECT_EQ(column(rows, SentMessagesModel::Situacao),
              (QStringList{u"Enviado"_qs, u"Não enviado: 550 caixa; \"cheia\""_qs, u"Sem WhatsApp"_qs,
                           u"Enviado"_qs}));
    // Numbers lose the 55 and are grouped: 1187654321 becomes (11) 8765-4321 and 5521912345678
    // becomes (21) 91234-5678.
    EXPECT_EQ(column(rows, SentMessagesModel::Destino),
              (QStringList{u"(11) 8765-4321"_qs, u"bia@loja.com.br"_qs, u"(21) 3333-4444"_qs,
                           u"(21) 91234-5678"_qs}));
    EXPECT_EQ(rows.headerData(SentMessagesModel::EstacaoUsuario, Qt::Horizontal).toString(),
              u"Estação/usuário");

    // A later line changes the row in place; an orphan acknowledgement that finds its message goes.
    apply({relay(u"2026-12-14 10:30:00"_qs, eventoLido, u"5511987654321"_qs, {}, u"m1"_qs),
           relay(u"2026-12-14 11:00:00"_qs, eventoEntregue, u"5511987654321"_qs, {}, u"m9"_qs)});
    // The read mark updates m1's row in place, while the delivery for the unknown m9 adds a fifth
    // row.
    EXPECT_EQ(rows.rowCount(), 5);
    apply({letter(u"2026-12-14 10:50:00"_qs, u"ANIVER1199990000.ini"_qs, u"1199990000"_qs),
           relay(u"2026-12-14 10:50:06"_qs, eventoEnviado, u"5511987654321"_qs, u"ANIVER1199990000.ini"_qs,
                 u"m9"_qs)});
    // Once the 10:50 message gets id m9 the orphan merges into it: the count stays five and that
    // message, now newest, shows the later delivery instead of its own Enviado.
    EXPECT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(column(rows, SentMessagesModel::Situacao).first(2),
              (QStringList{u"Entregue às 11:00"_qs, u"Lido às 10:30"_qs}));
}

TEST_F(HistoryModelTest, FiltersSearchAndSorting) {
    const QDate today(2026, 12, 14);
    rows.setCanal(QString(canalWhatsApp));
    EXPECT_EQ(rows.rowCount(), 2);
    rows.setCanal({});
    // Counted back from 14 December: today keeps one row, seven days adds 10 December, thirty days
    // reaches 20 November.
    rows.setPeriodo(SentMessagesFilter::Periodo::Hoje, today);
    EXPECT_EQ(rows.rowCount(), 1);
    rows.setPeriodo(SentMessagesFilter::Periodo::SeteDias, today);
    EXPECT_EQ(rows.rowCount(), 2);
    rows.setPeriodo(SentMessagesFilter::Periodo::TrintaDias, today);
    EXPECT_EQ(rows.rowCount(), 4);
    rows.setPeriodo(SentMessagesFilter::Periodo::Todos, today);
    rows.setOnlyProblems(true);
    EXPECT_EQ(column(rows, SentMessagesModel::Situacao),
              (QStringList{u"Não enviado: 550 caixa; \"cheia\""_qs, u"Sem WhatsApp"_qs}));
    rows.setOnlyProblems(false);

    // Searches, reads the Destino column and clears the search, so each call starts from all rows.
    const auto found = [&](const QString& text) {
        rows.setSearch(text);
        QStringList clients = column(rows, SentMessagesModel::Destino);
        rows.setSearch({});
        return clients;
    };
    // Search ignores letter case and matches the client name, the formatted number or a part of
    // it.
    EXPECT_EQ(found(u"carlos"_qs), QStringList{u"(21) 3333-4444"_qs});
    EXPECT_EQ(found(u"(11) 8765-4321"_qs), QStringList{u"(11) 8765-4321"_qs});
    EXPECT_EQ(found(u"3333-4444"_qs), QStringList{u"(21) 3333-4444"_qs});
    EXPECT_EQ(found(u"BIA@LOJA"_qs), QStringList{u"bia@loja.com.br"_qs});
    EXPECT_TRUE(found(u"ninguém"_qs).isEmpty());

    rows.sort(SentMessagesModel::Canal, Qt::AscendingOrder);
    EXPECT_EQ(column(rows, SentMessagesModel::Canal),
              (QStringList{u"E-mail"_qs, u"SMS"_qs, u"WhatsApp"_qs, u"WhatsApp"_qs}));
    rows.sort(SentMessagesModel::Situacao, Qt::DescendingOrder);
    EXPECT_EQ(column(rows, SentMessagesModel::Situacao).first(), u"Sem WhatsApp");
    // Ascending by date the 20/11 row comes first, although "01/12" would sort before it as text.
    rows.sort(SentMessagesModel::DataHora, Qt::AscendingOrder);
    EXPECT_EQ(column(rows, SentMessagesModel::DataHora).first(), u"20/11/2026 08:00");
}

TEST_F(HistoryModelTest, TheCsvHoldsTheRowsShownAsSpreadsheetsInBrazilOpenThem) {
    rows.setCanal(QString(canalWhatsApp));
    // A UTF-8 byte order mark, semicolons, CRLF rows, only the filtered WhatsApp rows, and
    // "=CARLOS" written as '=CARLOS.
    const QByteArray csv = historyCsv(rows);
    EXPECT_EQ(
        csv,
        QByteArray("\xEF\xBB\xBF") +
            QStringLiteral(
                u"Data/hora;Canal;Cliente;Destino;Assunto;Situação;Estação/usuário\r\n"
                u"14/12/2026 10:00;WhatsApp;ANA SOUZA;(11) 8765-4321;ANIVER 1;Enviado;CAIXA1/ana\r\n"
                u"01/12/2026 09:00;WhatsApp;'=CARLOS;(21) 3333-4444;ANIVER 1;Sem WhatsApp;CAIXA1/ana\r\n")
                .toUtf8());
    rows.setCanal(QString(canalEmail));
    // A field holding the separator or quotes is wrapped in quotes with its inner quotes doubled.
    EXPECT_TRUE(historyCsv(rows).contains("\"Não enviado: 550 caixa; \"\"cheia\"\"\""));
}
