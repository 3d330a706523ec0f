/*
 * Checks the four list models without any view. First, each model must keep Qt's model contract
 * while records are loaded, ticked and cleared. Second, each must report the column titles and
 * widths the grids are built from. Third, dates must drive row colouring: the due-date rules apply
 * to receivables and payables, and the birthday rule to birthdays. dueTone and isBirthdayToday are
 * called directly with a fixed date, and their effect is then read back through the ForegroundRole
 * and FontRole data of the models that take the fixture's clock.
 */
#include "ManualClock.h"

#include "notifier/lists/BirthdayModel.h"
#include "notifier/lists/DueDates.h"
#include "notifier/lists/PayablesModel.h"
#include "notifier/lists/ReceivablesModel.h"
#include "notifier/lists/RentalsModel.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QFont>

#include <gtest/gtest.h>

namespace {

// The clock stands on 13/12/2026.
class ListModels : public ::testing::Test {
protected:
    ManualClock clock;
};

// Collects the horizontal header text of every column in order; an empty title comes back as an
// empty string.
QStringList headers(const ListModel& model) {
    QStringList out;
    for (int c = 0; c < model.columnCount(); ++c)
        out << model.headerData(c, Qt::Horizontal).toString();
    return out;
}

// Reads the widths from the model's own column list, not from a view, so it checks what ListGrid
// is given.
QList<int> widths(const ListModel& model) {
    QList<int> out;
    for (const ListColumn& c : model.columns())
        out << c.width;
    return out;
}

} // namespace

// The Fatal testers stop the test at the first contract breach that a load, a tick change or the
// final empty load provokes.
TEST_F(ListModels, PassTheModelTesterThroughLoadsAndTicks) {
    BirthdayModel birthdays(clock);
    ReceivablesModel receivables(clock);
    PayablesModel payables(clock);
    RentalsModel rentals;
    QAbstractItemModelTester t1(&birthdays, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t2(&receivables, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t3(&payables, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t4(&rentals, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Records with every field empty stand for lines with missing fields.
    birthdays.setRecords({{u"ANA"_qs, u"13/12/1990"_qs, u"11987654321"_qs, {}, {}, {}, 0}, {}});
    receivables.setRecords(
        {{u"13/12/2026"_qs, u"MARIA"_qs, {}, {}, {}, {}, {}, u"1"_qs, u"11987654321"_qs, 0}, {}});
    payables.setRecords({{u"12/12/2026"_qs, u"FORNECEDOR"_qs, {}, {}, {}, {}, {}}, {}});
    rentals.setRecords({{u"13/12/2026"_qs, u"CLIENTE"_qs, u"10,00"_qs, u"a@b.c"_qs, u"MESA"_qs}, {}});

    // Ticks row 0, then ticks every row, so the all-empty record in row 1 ends up Checked.
    birthdays.setSelecao(0, 1);
    birthdays.setAllSelecao(1);
    receivables.setAllSelecao(1);
    // Ticks all receivables and then unticks row 1, so that row must read Unchecked.
    receivables.setSelecao(1, 0);
    payables.setAllMarked(true);
    // Both rows count as marked, the all-empty record included.
    EXPECT_EQ(payables.markedCount(), 2);

    EXPECT_EQ(birthdays.index(1, BirthdayModel::Selecao).data(Qt::CheckStateRole), Qt::Checked);
    EXPECT_EQ(receivables.index(1, ReceivablesModel::Selecao).data(Qt::CheckStateRole), Qt::Unchecked);
    // The tick column shows only its box.
    EXPECT_FALSE(birthdays.index(0, BirthdayModel::Selecao).data().isValid());
    EXPECT_EQ(receivables.index(0, ReceivablesModel::Cliente).data(), u"MARIA"_qs);
    EXPECT_EQ(rentals.index(0, RentalsModel::Produto).data(), u"MESA"_qs);

    // Loading an empty list leaves no rows, and the attached testers check the signals this emits.
    birthdays.setRecords({});
    EXPECT_EQ(birthdays.rowCount(), 0);
}

// The birthday tick column is titled with five spaces while the receivables one has an empty
// QString. Payables and rentals have no tick column, so their first title is Data.
TEST_F(ListModels, ColumnsCarryTheirTitlesAndWidths) {
    BirthdayModel birthdays(clock);
    ReceivablesModel receivables(clock);
    PayablesModel payables(clock);
    RentalsModel rentals;
    EXPECT_EQ(headers(birthdays), (QStringList{u"     "_qs, u"Nome"_qs, u"Dia/Mês"_qs, u"Celular"_qs,
                                               u"Telefone"_qs, u"Fone Comercial"_qs, u"Email"_qs}));
    EXPECT_EQ(widths(birthdays), (QList<int>{20, 200, 60, 70, 70, 75, 170}));
    EXPECT_EQ(headers(receivables),
              (QStringList{QString(), u"Data"_qs, u"Cliente"_qs, u"Valor"_qs, u"Forma Receb."_qs,
                           u"Número CHQ"_qs, u"Número DOC"_qs, u"Banco"_qs, u"Telefone"_qs}));
    EXPECT_EQ(widths(receivables), (QList<int>{20, 60, 160, 60, 70, 80, 80, 120, 120}));
    EXPECT_EQ(headers(payables), (QStringList{u"Data"_qs, u"Fornecedor"_qs, u"Valor"_qs, u"Forma Pagto."_qs,
                                              u"Número CHQ"_qs, u"Número DOC"_qs, u"Banco"_qs}));
    EXPECT_EQ(widths(payables), (QList<int>{60, 170, 60, 70, 80, 80, 120}));
    EXPECT_EQ(headers(rentals),
              (QStringList{u"Data"_qs, u"Cliente"_qs, u"Produto"_qs, u"Valor"_qs, u"Email"_qs}));
    EXPECT_EQ(widths(rentals), (QList<int>{60, 147, 200, 60, 188}));
}

TEST_F(ListModels, DueDatesColourRowsRedOverdueAndBlueBoldToday) {
    const QDate today(2026, 12, 13);
    // The cases cover yesterday, today and tomorrow, then a two-digit year, then dates a century
    // back. 28/11 shows that any earlier date is Overdue, with no lower bound. An impossible date
    // such as 31/02 counts as unreadable.
    const std::pair<QString, DueTone> cases[] = {
        {u"12/12/2026"_qs, DueTone::Overdue},
        {u"13/12/2026"_qs, DueTone::DueToday},
        {u"14/12/2026"_qs, DueTone::Normal},
        {u"13/12/26"_qs, DueTone::DueToday},
        // The dd/mm/yy round trip takes the year through the two-digit window.
        {u"13/12/1926"_qs, DueTone::DueToday},
        {u"14/12/1926"_qs, DueTone::Normal},
        {u"28/11/2026"_qs, DueTone::Overdue},
        // Unreadable dates are drawn in the normal colour.
        {QString(), DueTone::Normal},
        {u"xx/yy"_qs, DueTone::Normal},
        {u"31/02/2026"_qs, DueTone::Normal},
    };
    for (const auto& [data, tone] : cases)
        EXPECT_EQ(dueTone(data, today), tone) << data.toStdString();

    // The rows are yesterday, today and an unreadable date. Colour belongs to the whole row, so
    // columns other than Data are checked too.
    ReceivablesModel receivables(clock);
    receivables.setRecords({{u"12/12/2026"_qs, {}, {}, {}, {}, {}, {}, {}, {}, 0},
                            {u"13/12/2026"_qs, {}, {}, {}, {}, {}, {}, {}, {}, 0},
                            {u"abc"_qs, {}, {}, {}, {}, {}, {}, {}, {}, 0}});
    EXPECT_EQ(receivables.index(0, ReceivablesModel::Cliente).data(Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));
    // An overdue row gets red text but keeps the default font; only the due-today row is bold.
    EXPECT_FALSE(receivables.index(0, ReceivablesModel::Cliente).data(Qt::FontRole).isValid());
    EXPECT_EQ(receivables.index(1, ReceivablesModel::Valor).data(Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::blue));
    EXPECT_TRUE(receivables.index(1, ReceivablesModel::Valor).data(Qt::FontRole).value<QFont>().bold());
    // An unreadable date yields no ForegroundRole value at all, leaving the view's normal colour.
    EXPECT_FALSE(receivables.index(2, ReceivablesModel::Data).data(Qt::ForegroundRole).isValid());

    // Payables follow the same rules: today's row is blue and 01/12, earlier than today, is red.
    PayablesModel payables(clock);
    payables.setRecords(
        {{u"13/12/2026"_qs, {}, {}, {}, {}, {}, {}}, {u"01/12/2026"_qs, {}, {}, {}, {}, {}, {}}});
    EXPECT_EQ(payables.index(0, PayablesModel::Banco).data(Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::blue));
    EXPECT_EQ(payables.index(1, PayablesModel::Data).data(Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));
}

TEST_F(ListModels, BirthdaysOfTodayAreRedWhateverTheYear) {
    const QDate today(2026, 12, 13);
    // Only day and month are compared, so a row with a birth year and one with only dd/mm both
    // match today. Another day or month does not match, and neither does an empty string.
    EXPECT_TRUE(isBirthdayToday(u"13/12/1980", today));
    EXPECT_TRUE(isBirthdayToday(u"13/12", today));
    EXPECT_FALSE(isBirthdayToday(u"14/12/1980", today));
    EXPECT_FALSE(isBirthdayToday(u"13/11/1980", today));
    EXPECT_FALSE(isBirthdayToday(u"", today));

    // In the model only ANA, born on today's day and month, is red; BIA's row returns no
    // foreground value.
    BirthdayModel birthdays(clock);
    birthdays.setRecords(
        {{u"ANA"_qs, u"13/12/1990"_qs, {}, {}, {}, {}, 0}, {u"BIA"_qs, u"20/12/1990"_qs, {}, {}, {}, {}, 0}});
    EXPECT_EQ(birthdays.index(0, BirthdayModel::Nome).data(Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));
    EXPECT_FALSE(birthdays.index(1, BirthdayModel::Nome).data(Qt::ForegroundRole).isValid());
}
