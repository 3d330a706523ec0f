#include "notifier/lists/CellTextDelegate.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

bool CellTextDelegate::fits(const QWidget& view, const QFontMetrics& metrics, const QString& text,
                            int cellWidth) {
    // The style keeps this margin between the cell's edges and its text, on each side.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    return metrics.horizontalAdvance(text) <= cellWidth - 2 * margin;
}

bool CellTextDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    // A cell the model explains (a mark on it) shows that, after the value when the value is cut.
    const QString note = index.data(Qt::ToolTipRole).toString();
    const bool cut = !text.isEmpty() && !fits(*view, option.fontMetrics, text, option.rect.width());
    const QString tip = cut && !note.isEmpty() ? text + u'\n' + note : cut ? text : note;
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view, option.rect);
    return true;
}
