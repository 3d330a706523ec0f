/*
 * Builds the rentals window: a margin-free grid filling the dialog and bound to a RentalsModel. It
 * loads Locacao.txt when the program shows the dialog. A load that yields no list leaves the model
 * as it was, and errors are reported through the prompt.
 */
#include "notifier/lists/TformLocacoes.h"

#include "notifier/lists/LetterSend.h"

#include "common/platform/FileLookup.h"
#include "notifier/core/ErrorReport.h"

#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

TformLocacoes::TformLocacoes(const QString& folder, Prompt& prompt, QWidget* parent)
    : QDialog(parent)
    , m_folder(folder)
    , m_prompt(prompt) {
    ListGrid::setUpWindow(*this, QStringLiteral(u"Locações"), 717, 309);
    m_grid = new QTableView(this);
    // Its "Marcar Todos" and "Desmarcar Todos" do nothing.
    m_menu = ListGrid::setUp(*m_grid, m_model, -1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
}

QString TformLocacoes::rentalsFile(const QString& folder) {
    // Windows finds "Locacao.txt" under this name; so do we.
    return findFileIgnoringCase(folder, QStringLiteral("locacao.txt"));
}

void TformLocacoes::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only shows made by the program load the file.
    if (event->spontaneous())
        return;
    runReportingErrors(m_prompt, [this] {
        auto list = loadRentals(rentalsFile(m_folder));
        if (!list)
            return;
        // The row count is taken first because list->records is moved into the model on the next
        // line.
        const qsizetype rows = list->records.size();
        m_model.setRecords(std::move(list->records));
        ListGrid::makeCurrent(*m_grid, LetterSend::rowAfterLoad(list->reachedEnd, rows), RentalsModel::Data);
    });
}
