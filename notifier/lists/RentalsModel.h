#pragma once

#include "notifier/core/ExportFiles.h"
#include "notifier/lists/ListModel.h"

// The rentals list of "Locacao.txt", without colours.
class RentalsModel : public ListModel {
    Q_OBJECT
public:
    enum Column { Data, Cliente, Produto, Valor, Email, ColumnCount };

    explicit RentalsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setRecords(QList<RentalRecord> records);
    const QList<RentalRecord>& records() const { return m_records; }

private:
    QList<RentalRecord> m_records;
};
