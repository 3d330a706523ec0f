#include "notifier/lists/BirthdayModel.h"

#include "notifier/lists/DueDates.h"

#include "common/platform/Clock.h"

#include <QColor>

BirthdayModel::BirthdayModel(Clock& clock, QObject* parent)
    : ListModel({{QStringLiteral("     "), 20, true},
                 {QStringLiteral("Nome"), 200},
                 {QStringLiteral(u"Dia/Mês"), 60},
                 {QStringLiteral("Celular"), 70},
                 {QStringLiteral("Telefone"), 70},
                 {QStringLiteral("Fone Comercial"), 75},
                 {QStringLiteral("Email"), 170}},
                parent)
    , m_clock(clock) {}

int BirthdayModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant BirthdayModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BirthdayRecord& r = m_records[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Nome:
            return r.nome;
        case Data:
            return r.data;
        case Celular:
            return r.celular;
        case FonePes:
            return r.fonePes;
        case FoneCom:
            return r.foneCom;
        case Email:
            return r.email;
        default:
            return {}; // the tick column shows only its check box
        }
    case Qt::CheckStateRole:
        if (index.column() == Selecao)
            return r.selecao == 1 ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        if (isBirthdayToday(r.data, m_clock.today()))
            return QColor(Qt::red);
        return {};
    default:
        return columnRole(index.column(), role);
    }
}

void BirthdayModel::setRecords(QList<BirthdayRecord> records) {
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

void BirthdayModel::setSelecao(int row, int value) {
    if (row < 0 || row >= m_records.size() || m_records[row].selecao == value)
        return;
    m_records[row].selecao = value;
    emit dataChanged(index(row, Selecao), index(row, Selecao), {Qt::CheckStateRole});
}

void BirthdayModel::setAllSelecao(int value) {
    for (BirthdayRecord& r : m_records)
        r.selecao = value;
    if (!m_records.isEmpty())
        emit dataChanged(index(0, Selecao), index(int(m_records.size()) - 1, Selecao), {Qt::CheckStateRole});
}
