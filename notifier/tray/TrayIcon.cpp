/*
 * Builds the tray's context menu and turns each entry into a signal for the main window, which
 * decides what each one does. The system tray icon is created only on the first show. Its tooltip
 * is the window title, with the WhatsApp line under it when there is one. setWhatsAppLine can be
 * called before show, and the stored line is used once the icon exists.
 */
#include "notifier/tray/TrayIcon.h"

#include "notifier/core/NotifierTitles.h"

#include <QIcon>

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent) {
    connect(m_menu.addAction(QStringLiteral("Aniversariantes")), &QAction::triggered, this,
            &TrayIcon::aniversariantesChosen);
    connect(m_menu.addAction(QStringLiteral("Contas a Pagar")), &QAction::triggered, this,
            &TrayIcon::contasPagarChosen);
    connect(m_menu.addAction(QStringLiteral("Contas a Receber")), &QAction::triggered, this,
            &TrayIcon::contasReceberChosen);
    connect(m_menu.addAction(QStringLiteral(u"Locações")), &QAction::triggered, this,
            &TrayIcon::locacoesChosen);
    connect(m_menu.addAction(QStringLiteral(u"Histórico de envios")), &QAction::triggered, this,
            &TrayIcon::historicoChosen);
    m_menu.addSeparator();
    connect(m_menu.addAction(QStringLiteral("Configuração de Email e SMS")), &QAction::triggered, this,
            &TrayIcon::configuracaoChosen);
    m_sound = m_menu.addAction(QStringLiteral(u"Ativar som na notificação"));
    m_sound->setCheckable(true);
    // Sound starts ticked; the main window sets the real state from the settings file in criaIni.
    m_sound->setChecked(true);
    // The handler decides the new state from the tick it had before the click.
    connect(m_sound, &QAction::triggered, this, [this] {
        // Qt has already toggled the tick; putting it back lets the handler read the state before
        // the click and set the new one only after saving it.
        m_sound->setChecked(!m_sound->isChecked());
        emit soundChosen();
    });
    m_menu.addSeparator();
    connect(m_menu.addAction(QStringLiteral("Sair")), &QAction::triggered, this, &TrayIcon::sairChosen);
}

void TrayIcon::show() {
    if (!m_icon) {
        // Created once; later calls only show the existing icon again.
        m_icon = std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/pictures/tray.png")));
        m_icon->setToolTip(toolTip());
        m_icon->setContextMenu(&m_menu);
    }
    m_icon->show();
}

void TrayIcon::setWhatsAppLine(const QString& line) {
    m_whatsAppLine = line;
    // Before show there is no icon; the line is kept and used when the icon is created.
    if (m_icon)
        m_icon->setToolTip(toolTip());
}

QString TrayIcon::toolTip() const {
    return m_whatsAppLine.isEmpty() ? NotifierTitles::window()
                                    : NotifierTitles::window() + u'\n' + m_whatsAppLine;
}

// Returns the first action whose text is exactly the caption, or null when none has it.
QAction* TrayIcon::action(const QString& caption) const {
    for (QAction* a : m_menu.actions()) {
        if (a->text() == caption)
            return a;
    }
    return nullptr;
}
