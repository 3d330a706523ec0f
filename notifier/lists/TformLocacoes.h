#pragma once

#include "notifier/lists/ListGrid.h"
#include "notifier/lists/RentalsModel.h"

#include <QDialog>

class Prompt;
class QTableView;

// The window "Locações": the rentals of "Locacao.txt". A new one is made for every opening, shown
// modally and destroyed when it closes.
class TformLocacoes : public QDialog {
    Q_OBJECT
public:
    TformLocacoes(const QString& folder, Prompt& prompt, QWidget* parent = nullptr);

    RentalsModel& model() { return m_model; }
    QTableView* grid() const { return m_grid; }
    QAction* marcarTodos() const { return m_menu.marcarTodos; }
    QAction* desmarcarTodos() const { return m_menu.desmarcarTodos; }

    // The rentals file as this window opens it, "locacao.txt" found without regard to case.
    static QString rentalsFile(const QString& folder);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_folder;
    Prompt& m_prompt;
    RentalsModel m_model;
    QTableView* m_grid = nullptr;
    ListGrid::Menu m_menu;
};
