#include "notifier/lists/TfrmNiverCliente.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TfrmNiverCliente::TfrmNiverCliente(ListContext context, QWidget* parent)
    : LetterListWindow(std::move(context), parent) {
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
    auto* whatsApp = ListGrid::sendButton(panel, QStringLiteral("Enviar WhatsApp"), hintSms,
                                          ListGrid::Picture::WhatsApp, 100, 80);
    buttons->addWidget(m_btnEmail);
    buttons->addWidget(m_btnSMS);
    buttons->addWidget(whatsApp);
    buttons->addStretch();

    m_group = new QGroupBox(QStringLiteral("Aniversariantes  "), this);
    auto* groupLayout = new QVBoxLayout(m_group);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    auto* grid = new QTableView(m_group);
    groupLayout->addWidget(grid);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(m_group);

    wire(grid, whatsApp, BirthdayModel::Selecao, BirthdayModel::Nome);
    // "Enviar Email" and "Enviar SMS" open the composers, which hook into these buttons.
}
