/*
 * Base of the list models. It keeps the fixed columns and answers the column count, the header
 * titles, the item flags and the per-column alignment. Subclasses supply rows and cell data, and
 * call columnRole for the roles they do not handle themselves.
 */
#include "notifier/lists/ListModel.h"

ListModel::ListModel(QList<ListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns)) {}

int ListModel::columnCount(const QModelIndex& parent) const {
    // A valid parent means a child level, which a flat table never has.
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < m_columns.size()) {
        if (role == Qt::DisplayRole)
            return m_columns[section].title;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    // Vertical headers, out-of-range sections and other roles fall to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Read-only grids: a click is the list's own rule, never an edit or a check-box toggle.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant ListModel::columnRole(int column, int role) const {
    // Only centred columns answer; the rest return nothing, so the view's default alignment
    // applies.
    if (role == Qt::TextAlignmentRole && column >= 0 && column < m_columns.size() &&
        m_columns[column].centred)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}
