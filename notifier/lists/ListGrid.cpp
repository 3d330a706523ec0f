/*
 * Gives the list windows their shared look. setUp wires a table view to a ListModel, picks a font
 * that fits the columns, fixes row heights and column widths, and adds the two tick actions.
 * setUpWindow fixes the dialog frame and font, and sendButton and picture build the drawn send
 * buttons. fittingFont starts from the view's current font, so a font the window set beforehand
 * caps the largest size it tries.
 */
#include "notifier/lists/ListGrid.h"

#include "notifier/lists/CellTextDelegate.h"
#include "notifier/lists/CheckBoxDelegate.h"
#include "notifier/lists/ListModel.h"

#include <QAction>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTableView>
#include <QToolButton>

namespace ListGrid {

namespace {

// The grid's font: the largest size up to the window's (a condensed face before a smaller size)
// that shows every column's typical value whole in the column's width.
QFont fittingFont(const QTableView& view, const QList<ListColumn>& columns) {
    const QFont base = view.font();
    // pixelSize() is -1 for a font given in points; QFontInfo then supplies the pixel size
    // actually used.
    const int largest = base.pixelSize() > 0 ? base.pixelSize() : QFontInfo(base).pixelSize();
    QFont font = base;
    // Sizes are tried from the largest down to 8, each first normal and then condensed: 11 px, 11
    // px condensed, 10 px, and so on.
    for (int size = largest; size >= 8; --size) {
        for (const int stretch : {int(QFont::Unstretched), int(QFont::Condensed)}) {
            font = base;
            font.setPixelSize(size);
            font.setStretch(stretch);
            const QFontMetrics metrics(font);
            bool all = true;
            // A column with no typical value never holds the font back.
            for (const ListColumn& c : columns)
                all =
                    all && (c.typical.isEmpty() || CellTextDelegate::fits(view, metrics, c.typical, c.width));
            if (all)
                return font;
        }
    }
    // When nothing fits, the last font tried is returned: 8 px condensed.
    return font;
}

} // namespace

Menu setUp(QTableView& view, ListModel& model, int checkColumn) {
    // The model comes first, because the header sections that setColumnWidth and the per-column
    // delegate act on come from its column count.
    view.setModel(&model);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setSelectionMode(QAbstractItemView::NoSelection);
    view.setAlternatingRowColors(true);
    QPalette palette = view.palette();
    palette.setColor(QPalette::AlternateBase, QColor(240, 251, 255));
    view.setPalette(palette);
    view.setWordWrap(false);
    // A value that does not fit ends in "…" and shows whole in its tooltip; the user can widen the
    // column.
    view.setTextElideMode(Qt::ElideRight);
    // The delegate is parented to the view, which owns it.
    view.setItemDelegate(new CellTextDelegate(&view));
    view.setFont(fittingFont(view, model.columns()));
    view.setCornerButtonEnabled(false);
    view.verticalHeader()->hide();
    // Fixed heights keep the view from measuring rows: 100,000 of them open and scroll at once.
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height follows the font chosen just above, plus 4 pixels: a font 14 px high gives
    // rows of 18.
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 4);
    view.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view.horizontalHeader()->setHighlightSections(false);
    view.horizontalHeader()->setStretchLastSection(false);
    const auto& columns = model.columns();
    // The style's minimum would widen the narrowest columns beyond their given widths.
    int narrowest = view.horizontalHeader()->minimumSectionSize();
    for (const ListColumn& c : columns)
        narrowest = qMin(narrowest, c.width);
    view.horizontalHeader()->setMinimumSectionSize(narrowest);
    // The widths are applied by position, matching the model's columnCount, which is the size of
    // the same list.
    for (int c = 0; c < columns.size(); ++c)
        view.setColumnWidth(c, columns[c].width);
    if (checkColumn >= 0) {
        view.setItemDelegateForColumn(checkColumn, new CheckBoxDelegate(&view));
        // A fixed section keeps the user from resizing the check-box column.
        view.horizontalHeader()->setSectionResizeMode(checkColumn, QHeaderView::Fixed);
    }

    Menu menu;
    // The actions are parented to the view, which owns them; the caller connects their triggered
    // signals.
    menu.marcarTodos = new QAction(QStringLiteral("Marcar Todos"), &view);
    menu.desmarcarTodos = new QAction(QStringLiteral("Desmarcar Todos"), &view);
    view.addAction(menu.marcarTodos);
    view.addAction(menu.desmarcarTodos);
    // This shows the view's own actions as its right-click menu.
    view.setContextMenuPolicy(Qt::ActionsContextMenu);
    return menu;
}

void setUpWindow(QDialog& window, const QString& caption, int width, int height) {
    window.setWindowTitle(caption);
    // No minimise or maximise buttons are asked for, only the title and close button.
    window.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    window.setSizeGripEnabled(false);
    window.setFixedSize(width, height);
    // The column widths are given in pixels for the classic 8-point dialog font; a font of that
    // size keeps the values readable in them.
    QFont font = window.font();
    font.setPixelSize(11);
    window.setFont(font);
}

void makeCurrent(QTableView& view, int row, int column) {
    // A negative row, a row past the end or a view without a model leaves the current cell as it
    // is.
    if (row < 0 || !view.model() || row >= view.model()->rowCount())
        return;
    const QModelIndex index = view.model()->index(row, column);
    // NoUpdate moves the current index without selecting, in keeping with the view's NoSelection
    // mode.
    view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    view.scrollTo(index);
}

QToolButton* sendButton(QWidget* parent, const QString& caption, const QString& hint, Picture kind, int width,
                        int height) {
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(picture(kind));
    button->setIconSize(QSize(40, 40));
    button->setFixedSize(width, height);
    // The parent's font is used when there is one, so the caption matches the window around it.
    QFont font = parent ? parent->font() : button->font();
    font.setBold(true);
    // The caption must fit the fixed width, whatever font the system gives.
    while (QFontMetrics(font).horizontalAdvance(caption) > width - 8 && font.pixelSize() > 8)
        font.setPixelSize(font.pixelSize() - 1);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Qt::red);
    button->setPalette(palette);
    return button;
}

QIcon picture(Picture kind) {
    // The 80 × 80 pixmap is twice the 40 × 40 icon size set on the send button, so it is drawn
    // scaled down.
    QPixmap pixmap(80, 80);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case Picture::Email: {
        const QRectF body(6, 18, 68, 46);
        p.setPen(QPen(QColor(40, 70, 120), 3));
        p.setBrush(QColor(250, 240, 200));
        p.drawRoundedRect(body, 4, 4);
        // Two lines from the top corners meet at the centre to draw the envelope flap.
        p.drawLine(body.topLeft(), QPointF(40, 46));
        p.drawLine(QPointF(40, 46), body.topRight());
        break;
    }
    case Picture::Sms: {
        p.setPen(QPen(QColor(50, 50, 60), 3));
        p.setBrush(QColor(90, 110, 140));
        // A rounded body with a lighter screen, then a yellow bubble overlapping its right side.
        p.drawRoundedRect(QRectF(22, 6, 36, 68), 6, 6);
        p.setBrush(QColor(210, 235, 250));
        p.drawRect(QRectF(27, 14, 26, 40));
        p.setBrush(QColor(255, 200, 0));
        p.setPen(QPen(QColor(150, 110, 0), 2));
        p.drawRoundedRect(QRectF(40, 26, 34, 20), 5, 5);
        break;
    }
    case Picture::WhatsApp: {
        QPainterPath bubble;
        // A circle plus a tail; simplified() merges them into one outline, so the white pen draws
        // no seam between them.
        bubble.addEllipse(QRectF(8, 6, 64, 64));
        bubble.moveTo(14, 56);
        bubble.lineTo(6, 76);
        bubble.lineTo(28, 66);
        p.setPen(QPen(Qt::white, 4));
        p.setBrush(QColor(37, 211, 102));
        p.drawPath(bubble.simplified());
        p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
        // Qt arc angles are in sixteenths of a degree: the arc starts at 200° and spans 140°.
        p.drawArc(QRectF(26, 22, 28, 30), 200 * 16, 140 * 16);
        break;
    }
    }
    // The painter is ended before the pixmap is turned into an icon.
    p.end();
    return QIcon(pixmap);
}

} // namespace ListGrid
