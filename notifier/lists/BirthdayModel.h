#pragma once

#include "notifier/core/ExportFiles.h"
#include "notifier/lists/ListModel.h"

class Clock;

// The birthday list: one row per customer of "Aniversariantes.txt", with the tick (`SELECAO`) in
// the first column. Rows whose day and month are today's are drawn in red.
class BirthdayModel : public ListModel {
    Q_OBJECT
public:
    enum Column { Selecao, Nome, Data, Celular, FonePes, FoneCom, Email, ColumnCount };

    explicit BirthdayModel(Clock& clock, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setRecords(QList<BirthdayRecord> records);
    const QList<BirthdayRecord>& records() const { return m_records; }
    const BirthdayRecord& record(int row) const { return m_records[row]; }

    void setSelecao(int row, int value);
    void setAllSelecao(int value);

private:
    Clock& m_clock;
    QList<BirthdayRecord> m_records;
};
