#pragma once

#include <QStyledItemDelegate>

class QFontMetrics;
class QWidget;

// The text cells of a list grid: a value wider than its column ends in "…", and its tooltip shows
// it whole; a value that fits has no tooltip. A cell whose model gives a tooltip shows that one too.
class CellTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Whether `text` shows whole in a cell `cellWidth` wide of `view`, drawn with `metrics`.
    static bool fits(const QWidget& view, const QFontMetrics& metrics, const QString& text, int cellWidth);
};
