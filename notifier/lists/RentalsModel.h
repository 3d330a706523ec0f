/*
 * Declares the rentals grid model; the Column values index its five columns in the order the
 * constructor lists them.
 */
#pragma once

#include "notifier/core/ExportFiles.h"
#include "notifier/lists/RecordListModel.h"

// The rentals list of "Locacao.txt", without colours.
class RentalsModel : public RecordListModel<RentalRecord> {
    Q_OBJECT
public:
    enum Column { Data, Cliente, Produto, Valor, Email, ColumnCount };

    explicit RentalsModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
};
