/*
 * Lays out the receivables window as a fixed-height button panel above the grid. The panel holds a
 * WhatsApp send button and a history button. LetterListWindow then wires the grid, the send button
 * and the history button to the ReceivablesList, with Selecao and Data given as the column
 * arguments.
 */
#include "notifier/lists/TfrmContasReceber.h"

#include <QHBoxLayout>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TfrmContasReceber::TfrmContasReceber(ListContext context, QWidget* parent)
    : LetterListWindow(std::move(context), parent) {
    ListGrid::setUpWindow(*this, QStringLiteral("Contas a Receber"), 794, 420);

    auto* panel = new QWidget(this);
    panel->setFixedHeight(97);
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(1, 1, 1, 1);
    auto* whatsApp = ListGrid::sendButton(panel, QStringLiteral("Enviar WhatsApp"),
                                          QStringLiteral("Enviar SMS aos contatos selecionados"),
                                          ListGrid::Picture::WhatsApp, 100, 95);
    buttons->addWidget(whatsApp);
    auto* historico = historyButton(panel, 95);
    buttons->addWidget(historico);
    // The stretch keeps the buttons packed at the left at their own widths instead of spreading
    // them over the panel.
    buttons->addStretch();

    auto* grid = new QTableView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(grid);

    wire(grid, whatsApp, ReceivablesModel::Selecao, ReceivablesModel::Data);
    wireHistory(historico);
}
