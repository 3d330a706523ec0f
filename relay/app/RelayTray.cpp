#include "relay/app/RelayTray.h"

#include "common/text/RelayCopyName.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

RelayTray::RelayTray(QObject* parent)
    : QObject(parent) {
    connect(m_menu.addAction(QStringLiteral("Finalizar o Parlomat")), &QAction::triggered, this,
            &RelayTray::finalizarChosen);
    m_menu.addSeparator();
    connect(m_menu.addAction(QStringLiteral("Mostrar o Chat Parlomat")), &QAction::triggered, this,
            &RelayTray::mostrarChatChosen);
    m_menu.addSeparator();
    connect(m_menu.addAction(QStringLiteral("Efetuar novo Login com QRCode")), &QAction::triggered, this,
            &RelayTray::novoLoginChosen);
}

void RelayTray::show() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!m_icon) {
        QIcon icon(QStringLiteral(":/pictures/tray.png"));
        if (icon.isNull())
            icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
        m_icon = std::make_unique<QSystemTrayIcon>(icon);
        m_icon->setToolTip(relayName());
        m_icon->setContextMenu(&m_menu);
    }
    m_icon->show();
}

QAction* RelayTray::action(const QString& caption) const {
    for (QAction* a : m_menu.actions()) {
        if (a->text() == caption)
            return a;
    }
    return nullptr;
}
