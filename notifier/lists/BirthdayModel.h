#pragma once

#include "notifier/core/ExportFiles.h"
#include "notifier/lists/RecordListModel.h"

class Clock;

// The birthday list: one row per customer of "Aniversariantes.txt", with the tick (`SELECAO`) in
// the first column. Rows whose day and month are today's are drawn in red.
class BirthdayModel : public TickedListModel<BirthdayRecord> {
    Q_OBJECT
public:
    enum Column { Selecao, Nome, Data, Celular, FonePes, FoneCom, Email, ColumnCount };

    explicit BirthdayModel(Clock& clock, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    Clock& m_clock;
};

static_assert(BirthdayModel::Selecao == BirthdayModel::kTickColumn);
