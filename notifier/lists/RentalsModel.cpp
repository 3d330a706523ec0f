/*
 * Shows each rental record as a grid row of five columns whose titles and widths, plus a date mask
 * for Data, are passed to the base list model. Only display text is read from the record here;
 * every other role comes from the base class for that column.
 */
#include "notifier/lists/RentalsModel.h"

RentalsModel::RentalsModel(QObject* parent)
    : RecordListModel({{QStringLiteral("Data"), 60, {}, u"00/00/0000"_qs},
                       {QStringLiteral("Cliente"), 147},
                       {QStringLiteral("Produto"), 200},
                       {QStringLiteral("Valor"), 60},
                       {QStringLiteral("Email"), 188}},
                      parent) {}

QVariant RentalsModel::data(const QModelIndex& index, int role) const {
    // IndexIsValid also checks that the row and column are in range, which keeps
    // m_records[index.row()] in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole)
        return columnRole(index.column(), role);
    const RentalRecord& r = m_records[index.row()];
    switch (index.column()) {
    case Data:
        return r.data;
    case Cliente:
        // The Cliente column shows the record's fornecedor field.
        return r.fornecedor;
    case Produto:
        return r.descprod;
    case Valor:
        return r.valor;
    case Email:
        return r.email;
    default:
        return {};
    }
}
