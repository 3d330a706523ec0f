#pragma once

#include "notifier/core/WhatsAppAlert.h"

#include <QDateTime>
#include <QString>

#include <optional>

class Clock;

// Looks at the relay for the notifier's result watcher, at most every 30 seconds: reads the
// relay's state file, the waiting message files and the alert delay, and says what to show.
class WhatsAppMonitor {
public:
    static constexpr int intervalMs = 30000;
    static constexpr int defaultAlertaMinutos = 10;

    // `folder` is the notifier's folder with its trailing "/".
    WhatsAppMonitor(const QString& folder, Clock& clock);

    // What to show, when a look is due; nothing in between.
    std::optional<WhatsAppAlert::Outcome> tick();

    // "AlertaMinutos" of section "WHATSAPP" in the settings file: 10 when missing or not a
    // number, 0 switches the warning off.
    static int alertaMinutos(const QString& settingsPath);

private:
    QString m_folder;
    Clock& m_clock;
    WhatsAppAlert m_alert;
    QDateTime m_lastLook;
};
