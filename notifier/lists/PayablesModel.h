#pragma once

#include "notifier/core/ExportFiles.h"
#include "notifier/lists/ListModel.h"

#include <vector>

class Clock;

// The payables list of "ContasaPagar.txt": overdue rows red, rows due today blue and bold. Rows
// carry a mark that "Marcar Todos" sets and nothing shows or reads.
class PayablesModel : public ListModel {
    Q_OBJECT
public:
    enum Column { Data, Fornecedor, Valor, Forma, Numero, Conta, Banco, ColumnCount };

    explicit PayablesModel(Clock& clock, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setRecords(QList<PayableRecord> records);
    const QList<PayableRecord>& records() const { return m_records; }

    void setAllMarked(bool marked);
    int markedCount() const;

private:
    Clock& m_clock;
    QList<PayableRecord> m_records;
    std::vector<bool> m_marks;
};
