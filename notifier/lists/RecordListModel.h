#pragma once

#include "notifier/lists/ListModel.h"
#include "notifier/lists/OptOutMarks.h"

#include <QList>

// A list model over one record a row: the rows, their replacement by a new load, and access.
template <typename Record> class RecordListModel : public ListModel {
public:
    using ListModel::ListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_records.size());
    }

    void setRecords(QList<Record> records) {
        beginResetModel();
        m_records = std::move(records);
        endResetModel();
    }
    const QList<Record>& records() const { return m_records; }
    const Record& record(int row) const { return m_records[row]; }

protected:
    QList<Record> m_records;
};

// A list whose first column is the tick (`SELECAO`, 1 when ticked) drawn as a check box.
template <typename Record> class TickedListModel : public RecordListModel<Record> {
public:
    using RecordListModel<Record>::RecordListModel;

    static constexpr int kTickColumn = 0;

    void setSelecao(int row, int value) {
        if (row < 0 || row >= this->m_records.size() || this->m_records[row].selecao == value)
            return;
        this->m_records[row].selecao = value;
        emit this->dataChanged(this->index(row, kTickColumn), this->index(row, kTickColumn),
                               {Qt::CheckStateRole});
    }

    void setAllSelecao(int value) {
        for (Record& r : this->m_records)
            r.selecao = value;
        if (!this->m_records.isEmpty())
            emit this->dataChanged(this->index(0, kTickColumn),
                                   this->index(int(this->m_records.size()) - 1, kTickColumn),
                                   {Qt::CheckStateRole});
    }

    // The customers who asked not to get WhatsApp messages, marked on their names.
    void setOptOut(OptOutMarks marks) {
        m_optOut = std::move(marks);
        if (!this->m_records.isEmpty())
            emit this->dataChanged(this->index(0, 0),
                                   this->index(int(this->m_records.size()) - 1, this->columnCount() - 1),
                                   {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
    }
    const OptOutMarks& optOut() const { return m_optOut; }

protected:
    OptOutMarks m_optOut;

    // The tick's check state, for the tick column; nothing for the others.
    QVariant tickState(const Record& r, int column) const {
        if (column != kTickColumn)
            return {};
        return r.selecao == 1 ? Qt::Checked : Qt::Unchecked;
    }
};
