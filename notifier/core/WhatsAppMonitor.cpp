/*
 * Gathers the inputs of WhatsAppAlert on each look: the clock's time, whether the relay is
 * installed, the relay's state file, the waiting hand-off files and the alert delay from
 * confNotificacao.ini. The same WhatsAppAlert serves every look, so its incident memory carries
 * across looks.
 */
#include "notifier/core/WhatsAppMonitor.h"

#include "common/platform/Clock.h"
#include "common/platform/IniFile.h"
#include "common/text/HandOffFiles.h"

WhatsAppMonitor::WhatsAppMonitor(const QString& folder, Clock& clock)
    : m_folder(folder)
    , m_clock(clock) {}

int WhatsAppMonitor::alertaMinutos(const QString& settingsPath) {
    bool isNumber = false;
    const int minutes =
        IniFile::read(settingsPath, QStringLiteral("WHATSAPP"), QStringLiteral("AlertaMinutos"))
            .toInt(&isNumber);
    // Missing, non-numeric or negative values all give defaultAlertaMinutos.
    return isNumber && minutes >= 0 ? minutes : defaultAlertaMinutos;
}

WhatsAppAlert::Outcome WhatsAppMonitor::look() {
    const QDateTime now = m_clock.now();
    WhatsAppAlert::Input input;
    input.relayInstalled = HandOff::relayInstalled(m_folder);
    // When the relay is not installed, the other inputs keep their defaults and evaluate returns
    // an empty outcome.
    if (input.relayInstalled) {
        input.state = RelayStateFile::read(m_folder + RelayStateFile::fileName());
        input.waiting = WaitingMessages::in(m_folder + HandOff::handOffFolder());
        input.alertaMinutos = alertaMinutos(m_folder + QStringLiteral("confNotificacao.ini"));
    }
    return m_alert.evaluate(input, now);
}
