/*
 * Shows the payables export as a read-only table coloured by due date. Beside the rows it keeps a
 * vector of marks that setRecords resizes and clears, so it always has one entry per row.
 */
#include "notifier/lists/PayablesModel.h"

#include "notifier/lists/DueDates.h"

#include "common/platform/Clock.h"

#include <algorithm>

// The date column's typical value makes the grid font show a full dd/mm/yyyy date within 60
// pixels. The model has no tick column.
PayablesModel::PayablesModel(Clock& clock, QObject* parent)
    : RecordListModel({{QStringLiteral("Data"), 60, {}, u"00/00/0000"_qs},
                       {QStringLiteral("Fornecedor"), 170},
                       {QStringLiteral("Valor"), 60},
                       {QStringLiteral("Forma Pagto."), 70},
                       {QStringLiteral(u"Número CHQ"), 80},
                       {QStringLiteral(u"Número DOC"), 80},
                       {QStringLiteral("Banco"), 120}},
                      parent)
    , m_clock(clock) {}

QVariant PayablesModel::data(const QModelIndex& index, int role) const {
    // checkIndex rejects invalid indexes, indexes of another model, rows or columns out of range,
    // and child indexes, so m_records[row] below stays in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PayableRecord& r = m_records[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Data:
            return r.data;
        case Fornecedor:
            return r.fornecedor;
        case Valor:
            return r.valor;
        case Forma:
            return r.forma;
        case Numero:
            return r.numero;
        case Conta:
            return r.conta;
        case Banco:
            return r.banco;
        default:
            return {};
        }
    case Qt::ForegroundRole:
    case Qt::FontRole:
        // The tone is worked out from the clock on every call, so a row repainted after the day
        // changes takes the new colour.
        return dueToneRole(dueTone(r.data, m_clock.today()), role);
    default:
        // No column here is centred, so alignment requests get nothing back.
        return columnRole(index.column(), role);
    }
}

void PayablesModel::setRecords(QList<PayableRecord> records) {
    // The marks are sized before the reset, so views see rows and marks in step.
    m_marks.assign(size_t(records.size()), false);
    RecordListModel::setRecords(std::move(records));
}

void PayablesModel::setAllMarked(bool marked) {
    // No dataChanged is sent, since no role shows the marks.
    std::fill(m_marks.begin(), m_marks.end(), marked);
}

int PayablesModel::markedCount() const {
    return int(std::count(m_marks.begin(), m_marks.end(), true));
}
