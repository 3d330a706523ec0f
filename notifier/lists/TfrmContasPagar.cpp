/*
 * Builds the payables window: a grid on a PayablesModel that is given the clock. It rereads the
 * ContasaPagar export file each time the program shows the dialog. The menu's mark-all and
 * unmark-all actions set every row's mark in the model.
 */
#include "notifier/lists/TfrmContasPagar.h"

#include "notifier/lists/LetterSend.h"

#include "notifier/core/ErrorReport.h"

#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

TfrmContasPagar::TfrmContasPagar(const QString& folder, Clock& clock, Prompt& prompt, QWidget* parent)
    : QDialog(parent)
    , m_folder(folder)
    , m_prompt(prompt)
    , m_model(clock) {
    ListGrid::setUpWindow(*this, QStringLiteral("Contas a Pagar"), 528, 398);
    m_grid = new QTableView(this);
    m_menu = ListGrid::setUp(*m_grid, m_model, -1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 11, 0, 0);
    layout->addWidget(m_grid);
    // The marks are the grid's own; nothing shows or reads them.
    connect(m_menu.marcarTodos, &QAction::triggered, this, [this] { m_model.setAllMarked(true); });
    connect(m_menu.desmarcarTodos, &QAction::triggered, this, [this] { m_model.setAllMarked(false); });
}

void TfrmContasPagar::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show from the window system, such as un-minimising, keeps the rows already loaded; only
    // shows made by the program reload.
    if (!event->spontaneous())
        reload();
}

void TfrmContasPagar::reload() {
    runReportingErrors(m_prompt, [this] {
        auto list = loadPayables(exportFilePath(m_folder, ExportKind::ContasaPagar));
        if (!list)
            return;
        // The count is read before the records are moved into the model, since the list is moved
        // from on the next line.
        const qsizetype rows = list->records.size();
        m_model.setRecords(std::move(list->records));
        ListGrid::makeCurrent(*m_grid, LetterSend::rowAfterLoad(list->reachedEnd, rows), PayablesModel::Data);
    });
}
