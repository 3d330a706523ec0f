#include "notifier/settings/SettingsWindows.h"

#include "notifier/settings/TfrmConfEmail.h"

#include "notifier/tray/TfrmPrincipal.h"

#include <QTabWidget>

SettingsWindows::SettingsWindows(TfrmPrincipal& principal)
    : m_principal(principal) {}

SettingsWindows::~SettingsWindows() = default;

void SettingsWindows::openFromTray() {
    if (!m_dialog)
        m_dialog = std::make_unique<TfrmConfEmail>(m_principal);
    m_principal.formConfig = true;
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void SettingsWindows::openFromList() {
    auto* dialog = new TfrmConfEmail(m_principal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->tabs()->setCurrentIndex(2);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
