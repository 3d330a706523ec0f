#pragma once

#include "notifier/lists/BirthdayList.h"
#include "notifier/lists/ListGrid.h"

#include <QDialog>

class QGroupBox;
class QTableView;
class QToolButton;

// The window "Aniversariantes": today's and the coming birthdays, ticked for a greeting by
// e-mail, SMS or WhatsApp. Created once and kept; closing it only hides it.
class TfrmNiverCliente : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNiverCliente(ListContext context, QWidget* parent = nullptr);

    BirthdayList& list() { return m_list; }

    // Opening from the menu or a pop-up: the file is read again and the window shown, not modal.
    void openList();

    QTableView* grid() const { return m_grid; }
    QGroupBox* groupBox() const { return m_group; }
    QToolButton* btnEmail() const { return m_btnEmail; }
    QToolButton* btnSMS() const { return m_btnSMS; }
    QToolButton* btnWhatsApp() const { return m_btnWhatsApp; }
    QAction* marcarTodos() const { return m_menu.marcarTodos; }
    QAction* desmarcarTodos() const { return m_menu.desmarcarTodos; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void sendWhatsApp();

    BirthdayList m_list;
    QTableView* m_grid = nullptr;
    QGroupBox* m_group = nullptr;
    QToolButton* m_btnEmail = nullptr;
    QToolButton* m_btnSMS = nullptr;
    QToolButton* m_btnWhatsApp = nullptr;
    ListGrid::Menu m_menu;
};
