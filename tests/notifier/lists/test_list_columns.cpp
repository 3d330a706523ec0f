// The four list grids as users read them: the columns' widths, a font that shows a full date and
// an 11-digit mobile whole, "…" and a tooltip for what does not fit, and columns the user can widen.
#include "ManualClock.h"

#include "notifier/lists/BirthdayModel.h"
#include "notifier/lists/CellTextDelegate.h"
#include "notifier/lists/ListGrid.h"
#include "notifier/lists/PayablesModel.h"
#include "notifier/lists/ReceivablesModel.h"
#include "notifier/lists/RentalsModel.h"

#include <QDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A grid inside a list window's frame, as the windows build it.
struct Grid {
    // Builds the window frame with ListGrid::setUpWindow, then hands the table to ListGrid::setUp
    // with the model and its tick column (-1 for a list without one). It then shows the window so
    // widths and font are those a user would see.
    explicit Grid(ListModel& model, int checkColumn) {
        ListGrid::setUpWindow(window, u"Lista"_qs, 800, 400);
        auto* layout = new QVBoxLayout(&window);
        view = new QTableView(&window);
        layout->addWidget(view);
        ListGrid::setUp(*view, model, checkColumn);
        window.show();
    }
    // Asks CellTextDelegate with the view's own font metrics and the column's current width, so
    // widening the column through the header changes the answer.
    bool fits(const QString& text, int column) const {
        return CellTextDelegate::fits(*view, view->fontMetrics(), text, view->columnWidth(column));
    }
    QDialog window;
    // Parented to window, so the view is destroyed with the Grid.
    QTableView* view = nullptr;
};

} // namespace

// Each of the four models goes through the same checks. Every column width must match what the
// model declares, and the typical values (a full date, an 11-digit mobile) must fit whole. The
// font must be at least 8 pixels, text must elide on the right, and the first data column must be
// resizable by the user.
TEST(ListColumns, WidthsAsGivenAndTypicalValuesWhole) {
    ManualClock clock;
    BirthdayModel birthdays(clock);
    ReceivablesModel receivables(clock);
    PayablesModel payables(clock);
    RentalsModel rentals;
    struct Case {
        ListModel* model;
        int checkColumn;
        QList<int> widths;
        QList<std::pair<int, QString>> typical;
    };
    // Payables and rentals pass -1 because they have no tick column, so their data starts at
    // column 0 and their first width belongs to the date.
    const QList<Case> cases = {
        {&birthdays, 0, {20, 200, 60, 70, 70, 75, 170}, {{2, u"13/12/1970"_qs}, {3, u"11987654321"_qs}}},
        {&receivables, 0, {20, 60, 160, 60, 70, 80, 80, 120, 120}, {{1, u"28/02/2026"_qs}}},
        {&payables, -1, {60, 170, 60, 70, 80, 80, 120}, {{0, u"28/02/2026"_qs}}},
        {&rentals, -1, {60, 147, 200, 60, 188}, {{0, u"28/02/2026"_qs}}},
    };
    for (const Case& c : cases) {
        Grid grid(*c.model, c.checkColumn);
        for (int col = 0; col < c.widths.size(); ++col)
            EXPECT_EQ(grid.view->columnWidth(col), c.widths[col]) << col;
        for (const auto& [col, value] : c.typical)
            EXPECT_TRUE(grid.fits(value, col))
                << value.toStdString() << " at " << grid.view->font().pixelSize() << "px";
        EXPECT_GE(grid.view->font().pixelSize(), 8);
        EXPECT_EQ(grid.view->textElideMode(), Qt::ElideRight);
        // With the tick box in column 0 the first data column is 1, otherwise it is 0.
        const int data = c.checkColumn == 0 ? 1 : 0;
        EXPECT_EQ(grid.view->horizontalHeader()->sectionResizeMode(data), QHeaderView::Interactive);
    }
}

// Loads one birthday row whose name is far wider than the 200-pixel Nome column. The delegate's
// tooltip must then show the whole name, but only while the column is too narrow.
TEST(ListColumns, AValueThatDoesNotFitShowsWholeInItsTooltip) {
    ManualClock clock;
    BirthdayModel model(clock);
    const QString longName = u"MARIA APARECIDA DOS SANTOS OLIVEIRA DE SOUZA PEREIRA"_qs;
    model.setRecords({{longName, u"13/12/1970"_qs, u"11987654321"_qs, {}, {}, u"m@x.com"_qs, 0}});
    Grid grid(model, 0);
    // Sends a ToolTip help event for the cell's centre straight to the view's delegate. It returns
    // the text of the tooltip that appears, or an empty string when none does.
    const auto tooltipOf = [&](int column) {
        // Hides any earlier tooltip and waits up to two seconds for it to go, so a tooltip left by
        // a previous call cannot be read as this cell's.
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        const QModelIndex index = model.index(0, column);
        const QRect rect = grid.view->visualRect(index);
        QHelpEvent event(QEvent::ToolTip, rect.center(), grid.view->viewport()->mapToGlobal(rect.center()));
        QStyleOptionViewItem option;
        option.initFrom(grid.view);
        option.rect = rect;
        grid.view->itemDelegate()->helpEvent(&event, grid.view, option, index);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_FALSE(grid.fits(longName, BirthdayModel::Nome));
    EXPECT_EQ(tooltipOf(BirthdayModel::Nome), longName);
    // The date fits its 60-pixel column, so asking for its tooltip shows nothing.
    EXPECT_TRUE(tooltipOf(BirthdayModel::Data).isEmpty());

    // Widened by the user, it fits and needs no tooltip.
    grid.view->horizontalHeader()->resizeSection(BirthdayModel::Nome, 600);
    // At 600 pixels the same name fits, so the delegate no longer shows it in a tooltip.
    EXPECT_TRUE(grid.fits(longName, BirthdayModel::Nome));
    EXPECT_TRUE(tooltipOf(BirthdayModel::Nome).isEmpty());
}
