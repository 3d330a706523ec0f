#include "notifier/lists/ReceivablesModel.h"

#include "notifier/lists/DueDates.h"

#include "common/platform/Clock.h"

ReceivablesModel::ReceivablesModel(Clock& clock, QObject* parent)
    : ListModel({{QString(), 20, true},
                 {QStringLiteral("Data"), 60},
                 {QStringLiteral("Cliente"), 160},
                 {QStringLiteral("Valor"), 60},
                 {QStringLiteral("Forma Receb."), 70},
                 {QStringLiteral(u"Número CHQ"), 80},
                 {QStringLiteral(u"Número DOC"), 80},
                 {QStringLiteral("Banco"), 120},
                 {QStringLiteral("Telefone"), 120}},
                parent)
    , m_clock(clock) {}

int ReceivablesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant ReceivablesModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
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
        if (index.column() == Selecao)
            return r.selecao == 1 ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
    case Qt::FontRole:
        return dueToneRole(dueTone(r.data, m_clock.today()), role);
    default:
        return columnRole(index.column(), role);
    }
}

void ReceivablesModel::setRecords(QList<ReceivableRecord> records) {
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

void ReceivablesModel::setSelecao(int row, int value) {
    if (row < 0 || row >= m_records.size() || m_records[row].selecao == value)
        return;
    m_records[row].selecao = value;
    emit dataChanged(index(row, Selecao), index(row, Selecao), {Qt::CheckStateRole});
}

void ReceivablesModel::setAllSelecao(int value) {
    for (ReceivableRecord& r : m_records)
        r.selecao = value;
    if (!m_records.isEmpty())
        emit dataChanged(index(0, Selecao), index(int(m_records.size()) - 1, Selecao), {Qt::CheckStateRole});
}
