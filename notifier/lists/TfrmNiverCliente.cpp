#include "notifier/lists/TfrmNiverCliente.h"

#include "notifier/core/ErrorReport.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TfrmNiverCliente::TfrmNiverCliente(ListContext context, QWidget* parent)
    : QDialog(parent)
    , m_list(std::move(context)) {
    ListGrid::setUpWindow(*this, QStringLiteral("Aniversariantes"), 675, 398);

    auto* panel = new QWidget(this);
    panel->setFixedHeight(82);
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(1, 1, 1, 1);
    buttons->setSpacing(0);
    const QString hintSms = QStringLiteral("Enviar SMS aos contatos selecionados");
    m_btnEmail = ListGrid::sendButton(panel, QStringLiteral("Enviar Email"),
                                      QStringLiteral("Enviar Email aos contatos selecionados"),
                                      ListGrid::Picture::Email, 100, 80);
    m_btnSMS =
        ListGrid::sendButton(panel, QStringLiteral("Enviar SMS"), hintSms, ListGrid::Picture::Sms, 100, 80);
    m_btnWhatsApp = ListGrid::sendButton(panel, QStringLiteral("Enviar WhatsApp"), hintSms,
                                         ListGrid::Picture::WhatsApp, 100, 80);
    buttons->addWidget(m_btnEmail);
    buttons->addWidget(m_btnSMS);
    buttons->addWidget(m_btnWhatsApp);
    buttons->addStretch();

    m_group = new QGroupBox(QStringLiteral("Aniversariantes  "), this);
    auto* groupLayout = new QVBoxLayout(m_group);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    m_grid = new QTableView(m_group);
    groupLayout->addWidget(m_grid);
    m_menu = ListGrid::setUp(*m_grid, m_list.model(), BirthdayModel::Selecao);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(m_group);

    connect(m_grid, &QTableView::clicked, this,
            [this](const QModelIndex& index) { m_list.click(index.row()); });
    connect(m_menu.marcarTodos, &QAction::triggered, this, [this] { m_list.marcarTodos(); });
    connect(m_menu.desmarcarTodos, &QAction::triggered, this, [this] { m_list.desmarcarTodos(); });
    connect(m_btnWhatsApp, &QToolButton::clicked, this, &TfrmNiverCliente::sendWhatsApp);
    // "Enviar Email" and "Enviar SMS" open the composers, which hook into these buttons.
}

void TfrmNiverCliente::openList() {
    // Showing reads the file; an already visible window reads it here.
    if (isVisible())
        reload();
    else
        show();
    raise();
    activateWindow();
}

void TfrmNiverCliente::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window restored from the taskbar is not shown anew.
    if (!event->spontaneous())
        reload();
}

void TfrmNiverCliente::reload() {
    runReportingErrors(m_list.context().prompt,
                       [this] { ListGrid::makeCurrent(*m_grid, m_list.load(), BirthdayModel::Nome); });
}

void TfrmNiverCliente::sendWhatsApp() {
    m_btnWhatsApp->setEnabled(false);
    runReportingErrors(m_list.context().prompt, [this] { m_list.enviarWhatsApp(); });
    m_btnWhatsApp->setEnabled(true);
}
