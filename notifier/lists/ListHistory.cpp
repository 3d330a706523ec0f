/*
 * Maps a birthday or receivables record to the customer whose send history opens, and builds the
 * button that opens it.
 */
#include "notifier/lists/ListHistory.h"

#include <QStyle>
#include <QToolButton>

HistoryCustomer historyCustomer(const BirthdayRecord& record) {
    // A birthday row gives three phone numbers and an e-mail; a receivables row gives its single
    // phone and no e-mail.
    return {record.nome, {record.celular, record.fonePes, record.foneCom}, record.email};
}

HistoryCustomer historyCustomer(const ReceivableRecord& record) {
    return {record.cliente, {record.fone}, {}};
}

QToolButton* historyButton(QWidget* panel, int height) {
    auto* button = new QToolButton(panel);
    button->setText(QStringLiteral(u"Histórico de envios"));
    button->setAccessibleName(button->text());
    button->setToolTip(QStringLiteral(u"O que foi enviado ao cliente e o que aconteceu com cada mensagem"));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The icon comes from the widget's style, so it follows the platform's look.
    button->setIcon(panel->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    button->setIconSize(QSize(32, 32));
    button->setFixedSize(110, height);
    return button;
}
