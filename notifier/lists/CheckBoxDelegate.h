#pragma once

#include <QStyledItemDelegate>

// Draws the tick column of a list: the cell cleared, then a check box inset by 2 pixels on each
// side, ticked when the model's check state is Checked. Clicks are left to the list's own rule.
class CheckBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
