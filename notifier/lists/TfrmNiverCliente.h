#pragma once

#include "notifier/lists/BirthdayList.h"
#include "notifier/lists/LetterListWindow.h"

class QGroupBox;

// The window "Aniversariantes": today's and the coming birthdays, ticked for a greeting by
// e-mail, SMS or WhatsApp.
class TfrmNiverCliente : public LetterListWindow<BirthdayList> {
    Q_OBJECT
public:
    explicit TfrmNiverCliente(ListContext context, QWidget* parent = nullptr);

    QGroupBox* groupBox() const { return m_group; }
    QToolButton* btnEmail() const { return m_btnEmail; }
    QToolButton* btnSMS() const { return m_btnSMS; }

private:
    QGroupBox* m_group = nullptr;
    QToolButton* m_btnEmail = nullptr;
    QToolButton* m_btnSMS = nullptr;
};
