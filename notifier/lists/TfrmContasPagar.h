#pragma once

#include "notifier/lists/ListGrid.h"
#include "notifier/lists/PayablesModel.h"

#include <QDialog>

class Clock;
class Prompt;
class QTableView;

// The window "Contas a Pagar": bills to pay, overdue ones red and today's blue and bold. Shown
// modally; created once and kept, it reads its file every time it is shown.
class TfrmContasPagar : public QDialog {
    Q_OBJECT
public:
    TfrmContasPagar(const QString& folder, Clock& clock, Prompt& prompt, QWidget* parent = nullptr);

    PayablesModel& model() { return m_model; }
    QTableView* grid() const { return m_grid; }
    QAction* marcarTodos() const { return m_menu.marcarTodos; }
    QAction* desmarcarTodos() const { return m_menu.desmarcarTodos; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();

    QString m_folder;
    Prompt& m_prompt;
    PayablesModel m_model;
    QTableView* m_grid = nullptr;
    ListGrid::Menu m_menu;
};
