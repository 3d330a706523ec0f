/*
 * Owns how the settings dialog is opened: one kept instance for the tray and a fresh,
 * self-deleting modal instance for the lists.
 */
#include "notifier/settings/SettingsWindows.h"

#include "notifier/settings/TfrmConfEmail.h"

#include "notifier/core/NotifierContext.h"

#include <QTabWidget>

SettingsWindows::SettingsWindows(NotifierContext& context)
    : m_context(context) {}

SettingsWindows::~SettingsWindows() = default;

void SettingsWindows::openFromTray() {
    // Made once and reused, so values typed but not yet saved survive closing and reopening it
    // from the tray.
    if (!m_dialog)
        m_dialog = std::make_unique<TfrmConfEmail>(m_context);
    m_context.setConfiguring(true);
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void SettingsWindows::openFromList() {
    // Destroyed once closed; it refuses to close while one of its actions waits.
    auto* dialog = new TfrmConfEmail(m_context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Index 2 is the WhatsApp tab, the third one the constructor adds.
    dialog->tabs()->setCurrentIndex(2);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
