#pragma once

#include "notifier/lists/LetterListWindow.h"
#include "notifier/lists/ReceivablesList.h"

// The window "Contas a Receber": open bills to collect, overdue ones red and today's blue, ticked
// for a dunning letter by WhatsApp.
class TfrmContasReceber : public LetterListWindow<ReceivablesList> {
    Q_OBJECT
public:
    explicit TfrmContasReceber(ListContext context, QWidget* parent = nullptr);
};
