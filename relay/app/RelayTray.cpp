/*
 * Creates the relay's notification-area icon only when needed. The constructor loads the picture
 * and builds the three-entry menu, whose actions forward to the class's signals. show() creates
 * the QSystemTrayIcon only where the desktop has a notification area. setStatus stores the text
 * whether or not the icon exists, so a status set before show() reaches the tooltip when the icon
 * is made, but only a status set afterwards pops a warning balloon.
 */
#include "relay/app/RelayTray.h"

#include "common/text/RelayCopyName.h"

#include <QIcon>

void qorvaInitResources();

RelayTray::RelayTray(QObject* parent)
    : QObject(parent) {
    // The pictures are compiled into a static library, which registers them only when asked.
    qorvaInitResources();
    m_picture = QIcon(QStringLiteral(":/pictures/tray.png"));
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
        m_icon = std::make_unique<QSystemTrayIcon>(m_picture);
        m_icon->setToolTip(m_status.isEmpty() ? relayName() : relayName() + u'\n' + m_status);
        m_icon->setContextMenu(&m_menu);
    }
    m_icon->show();
}

void RelayTray::setStatus(const QString& status) {
    // Returning early on an unchanged status stops the same warning balloon from being shown
    // twice.
    if (status == m_status)
        return;
    m_status = status;
    if (!m_icon)
        return;
    m_icon->setToolTip(m_status.isEmpty() ? relayName() : relayName() + u'\n' + m_status);
    if (!m_status.isEmpty())
        m_icon->showMessage(relayName(), m_status, QSystemTrayIcon::Warning);
}

QAction* RelayTray::action(const QString& caption) const {
    for (QAction* a : m_menu.actions()) {
        if (a->text() == caption)
            return a;
    }
    return nullptr;
}
