#include "notifier/lists/TfrmContasReceber.h"

#include "notifier/core/ErrorReport.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TfrmContasReceber::TfrmContasReceber(ListContext context, QWidget* parent)
    : QDialog(parent)
    , m_list(std::move(context)) {
    ListGrid::setUpWindow(*this, QStringLiteral("Contas a Receber"), 794, 420);

    auto* panel = new QWidget(this);
    panel->setFixedHeight(97);
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(1, 1, 1, 1);
    m_btnWhatsApp = ListGrid::sendButton(panel, QStringLiteral("Enviar WhatsApp"),
                                         QStringLiteral("Enviar SMS aos contatos selecionados"),
                                         ListGrid::Picture::WhatsApp, 100, 95);
    buttons->addWidget(m_btnWhatsApp);
    buttons->addStretch();

    m_grid = new QTableView(this);
    m_menu = ListGrid::setUp(*m_grid, m_list.model(), ReceivablesModel::Selecao);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(m_grid);

    connect(m_grid, &QTableView::clicked, this,
            [this](const QModelIndex& index) { m_list.click(index.row()); });
    connect(m_menu.marcarTodos, &QAction::triggered, this, [this] { m_list.marcarTodos(); });
    connect(m_menu.desmarcarTodos, &QAction::triggered, this, [this] { m_list.desmarcarTodos(); });
    connect(m_btnWhatsApp, &QToolButton::clicked, this, &TfrmContasReceber::sendWhatsApp);
}

void TfrmContasReceber::openList() {
    if (isVisible())
        reload();
    else
        show();
    raise();
    activateWindow();
}

void TfrmContasReceber::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        reload();
}

void TfrmContasReceber::reload() {
    runReportingErrors(m_list.context().prompt,
                       [this] { ListGrid::makeCurrent(*m_grid, m_list.load(), ReceivablesModel::Data); });
}

void TfrmContasReceber::sendWhatsApp() {
    m_btnWhatsApp->setEnabled(false);
    runReportingErrors(m_list.context().prompt, [this] { m_list.enviarWhatsApp(); });
    m_btnWhatsApp->setEnabled(true);
}
