#pragma once

#include <memory>

class NotifierContext;
class TfrmConfEmail;

// Where the settings dialog comes from: the tray's entry shows one dialog, made on first use and
// kept; the lists' "WhatsApp não está configurado" question opens a dialog of its own, modal, on the
// WhatsApp tab, destroyed when it closes.
class SettingsWindows {
public:
    explicit SettingsWindows(NotifierContext& context);
    ~SettingsWindows();

    void openFromTray();
    void openFromList();

    // The tray's dialog; null before first use.
    TfrmConfEmail* dialog() const { return m_dialog.get(); }

private:
    NotifierContext& m_context;
    std::unique_ptr<TfrmConfEmail> m_dialog;
};
