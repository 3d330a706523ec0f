/*
 * Presents the receivables as a ticked table. The first column draws each row's SELECAO as a check
 * box, and the Cliente cell carries the opt-out mark looked up by the bill's phone. Every cell
 * takes the due-date colour and font worked out from the clock.
 */
#include "notifier/lists/ReceivablesModel.h"

#include "notifier/lists/DueDates.h"

#include "common/platform/Clock.h"

ReceivablesModel::ReceivablesModel(Clock& clock, QObject* parent)
    : TickedListModel({{QString(), 20, true},
                       {QStringLiteral("Data"), 60, {}, u"00/00/0000"_qs},
                       {QStringLiteral("Cliente"), 160},
                       {QStringLiteral("Valor"), 60},
                       {QStringLiteral("Forma Receb."), 70},
                       {QStringLiteral(u"Número CHQ"), 80},
                       {QStringLiteral(u"Número DOC"), 80},
                       {QStringLiteral("Banco"), 120},
                       {QStringLiteral("Telefone"), 120}},
                      parent)
    , m_clock(clock) {}

QVariant ReceivablesModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // checkIndex above has bounded the row, so this lookup stays within the records.
    const ReceivableRecord& r = m_records[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Data:
            return r.data;
        case Cliente:
            return r.cliente;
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
        case Fone:
            return r.fone;
        default:
            return {};
        }
    case Qt::CheckStateRole:
        // tickState answers only for column 0 and returns nothing for the other columns.
        return tickState(r, index.column());
    case Qt::DecorationRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        // Only the Cliente cell asks the opt-out marks; every other cell gets no picture or
        // tooltip.
        return index.column() == Cliente ? m_optOut.role(r.fone, role) : QVariant();
    case Qt::ForegroundRole:
    case Qt::FontRole:
        // Computed on each call from today's date, so overdue and due-today tones follow the clock
        // without a reload.
        return dueToneRole(dueTone(r.data, m_clock.today()), role);
    default:
        // Alignment comes from the column list: only the centred tick column answers.
        return columnRole(index.column(), role);
    }
}
