#pragma once

#include "notifier/core/WhatsAppAlert.h"

#include <QString>

class Clock;

// Looks at the relay for the notifier, every 30 seconds on a timer of the main window: reads the
// relay's state file, the waiting message files and the alert delay, and says what to show.
class WhatsAppMonitor {
public:
    static constexpr int intervalMs = 30000;
    static constexpr int defaultAlertaMinutos = 10;

    // `folder` is the notifier's folder with its trailing "/".
    WhatsAppMonitor(const QString& folder, Clock& clock);

    // What to show now.
    WhatsAppAlert::Outcome look();

    // "AlertaMinutos" of section "WHATSAPP" in the settings file: 10 when missing or not a
    // number, 0 switches the warning off.
    static int alertaMinutos(const QString& settingsPath);

private:
    QString m_folder;
    Clock& m_clock;
    WhatsAppAlert m_alert;
};
