#pragma once

#include "notifier/core/ExportFiles.h"
#include "notifier/history/HistoryCustomer.h"

class QToolButton;
class QWidget;

// Whose history a row of the birthday or receivables list opens: the customer by name, by every
// number the ERP gave and by the e-mail address.
HistoryCustomer historyCustomer(const BirthdayRecord& record);
HistoryCustomer historyCustomer(const ReceivableRecord& record);

// The lists' button "Histórico de envios", `height` high.
QToolButton* historyButton(QWidget* panel, int height);
