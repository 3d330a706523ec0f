#pragma once

#include "notifier/lists/ListGrid.h"
#include "notifier/lists/ReceivablesList.h"

#include <QDialog>

class QTableView;
class QToolButton;

// The window "Contas a Receber": open bills to collect, overdue ones red and today's blue, ticked
// for a dunning letter by WhatsApp. Created once and kept; closing it only hides it.
class TfrmContasReceber : public QDialog {
    Q_OBJECT
public:
    explicit TfrmContasReceber(ListContext context, QWidget* parent = nullptr);

    ReceivablesList& list() { return m_list; }

    // Opening from the menu or a pop-up: the file is read again and the window shown, not modal.
    void openList();

    QTableView* grid() const { return m_grid; }
    QToolButton* btnWhatsApp() const { return m_btnWhatsApp; }
    QAction* marcarTodos() const { return m_menu.marcarTodos; }
    QAction* desmarcarTodos() const { return m_menu.desmarcarTodos; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void sendWhatsApp();

    ReceivablesList m_list;
    QTableView* m_grid = nullptr;
    QToolButton* m_btnWhatsApp = nullptr;
    ListGrid::Menu m_menu;
};
