#pragma once

#include "notifier/core/ExportFiles.h"
#include "notifier/lists/RecordListModel.h"

#include <vector>

class Clock;

// The payables list of "ContasaPagar.txt": overdue rows red, rows due today blue and bold. Rows
// carry a mark that "Marcar Todos" sets and nothing shows or reads.
class PayablesModel : public RecordListModel<PayableRecord> {
    Q_OBJECT
public:
    enum Column { Data, Fornecedor, Valor, Forma, Numero, Conta, Banco, ColumnCount };

    explicit PayablesModel(Clock& clock, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // A new load also clears every mark.
    void setRecords(QList<PayableRecord> records);
    void setAllMarked(bool marked);
    int markedCount() const;

private:
    Clock& m_clock;
    std::vector<bool> m_marks;
};
