#pragma once

#include "notifier/core/ExportFiles.h"
#include "notifier/lists/ListModel.h"

class Clock;

// The receivables list: one row per bill of "ContasaReceb.txt", with the tick (`SELECAO`) in the
// first column; the letter number `MODELO` is kept but not shown. Overdue rows are red, rows due
// today blue and bold.
class ReceivablesModel : public ListModel {
    Q_OBJECT
public:
    enum Column { Selecao, Data, Cliente, Valor, Forma, Numero, Conta, Banco, Fone, ColumnCount };

    explicit ReceivablesModel(Clock& clock, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setRecords(QList<ReceivableRecord> records);
    const QList<ReceivableRecord>& records() const { return m_records; }
    const ReceivableRecord& record(int row) const { return m_records[row]; }

    void setSelecao(int row, int value);
    void setAllSelecao(int value);

private:
    Clock& m_clock;
    QList<ReceivableRecord> m_records;
};
