#pragma once

#include "notifier/core/ExportFiles.h"
#include "notifier/lists/RecordListModel.h"

class Clock;

// The receivables list: one row per bill of "ContasaReceb.txt", with the tick (`SELECAO`) in the
// first column; the letter number `MODELO` is kept but not shown. Overdue rows are red, rows due
// today blue and bold.
class ReceivablesModel : public TickedListModel<ReceivableRecord> {
    Q_OBJECT
public:
    enum Column { Selecao, Data, Cliente, Valor, Forma, Numero, Conta, Banco, Fone, ColumnCount };

    explicit ReceivablesModel(Clock& clock, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    Clock& m_clock;
};

static_assert(ReceivablesModel::Selecao == ReceivablesModel::kTickColumn);
