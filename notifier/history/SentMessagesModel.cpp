/*
 * Holds the history as a flat list of rows in arrival order, with a hash from each message key to
 * its row so that updates find rows without a scan. apply takes a loader batch in three steps:
 * removals first, then known messages replaced in place, then new ones appended at the end. clear
 * drops everything. text and title give each column's cell and header text, and data paints a
 * problem message's situation red.
 */
#include "notifier/history/SentMessagesModel.h"

#include <QColor>

#include <algorithm>

SentMessagesModel::SentMessagesModel(QObject* parent)
    : QAbstractTableModel(parent) {}

int SentMessagesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SentMessagesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString SentMessagesModel::title(int column) {
    switch (column) {
    case DataHora:
        return QStringLiteral("Data/hora");
    case Canal:
        return QStringLiteral("Canal");
    case Cliente:
        return QStringLiteral("Cliente");
    case Destino:
        return QStringLiteral("Destino");
    case Assunto:
        return QStringLiteral("Assunto");
    case Situacao:
        return QStringLiteral(u"Situação");
    case EstacaoUsuario:
        return QStringLiteral(u"Estação/usuário");
    }
    return {};
}

QString SentMessagesModel::text(const SentMessage& m, int column) {
    switch (column) {
    case DataHora:
        return m.dataHoraText();
    case Canal:
        return m.canalText();
    case Cliente:
        return m.cliente;
    case Destino:
        return m.destinoText();
    case Assunto:
        return m.assunto;
    case Situacao:
        return m.situacaoText();
    case EstacaoUsuario:
        return m.estacaoUsuarioText();
    }
    return {};
}

QVariant SentMessagesModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SentMessage& m = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return text(m, index.column());
    case Qt::ForegroundRole:
        if (index.column() == Situacao && m.isProblem())
            return QColor(Qt::red);
        return {};
    default:
        return {};
    }
}

QVariant SentMessagesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return title(section);
}

void SentMessagesModel::apply(const HistoryUpdate& update) {
    if (!update.removed.isEmpty()) {
        QList<int> rows;
        for (const quint32 key : update.removed) {
            const int row = rowOf(key);
            if (row >= 0)
                rows.append(row);
        }
        // All rows are collected before any removal, while the hash still matches the list. They
        // are then removed from the highest down, so each removal leaves the rows still to go at
        // their indexes.
        std::sort(rows.begin(), rows.end(), std::greater<>());
        for (const int row : std::as_const(rows)) {
            beginRemoveRows({}, row, row);
            m_rows.removeAt(row);
            endRemoveRows();
        }
        // Each removal shifts every later row up, so the key-to-row hash is rebuilt whole.
        m_rowOf.clear();
        for (int row = 0; row < m_rows.size(); ++row)
            m_rowOf.insert(m_rows[row].key, row);
    }
    QList<SentMessage> added;
    // A key already present replaces its row and repaints it. Unknown keys are collected and
    // appended in one insertion.
    for (const SentMessage& message : update.upserts) {
        const int row = rowOf(message.key);
        if (row < 0) {
            added.append(message);
            continue;
        }
        m_rows[row] = message;
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
    if (added.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(added.size()) - 1);
    for (SentMessage& message : added) {
        // The new row's index is the list size before the append.
        m_rowOf.insert(message.key, int(m_rows.size()));
        m_rows.append(std::move(message));
    }
    endInsertRows();
}

void SentMessagesModel::clear() {
    beginResetModel();
    m_rows.clear();
    // squeeze gives the memory back, so a closed window keeps no history allocated.
    m_rows.squeeze();
    m_rowOf.clear();
    m_rowOf.squeeze();
    endResetModel();
}
