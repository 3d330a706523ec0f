#pragma once

#include "relay/engine/TypeHeader.h"

#include <QString>

#include <functional>

class TCEFConfig;

// How the settings tell the engine that something it applies has changed (today only the zoom,
// with Th_AlterConfig and the new zoom as text).
using TConfigNotification = std::function<void(TTypeHeader kind, const QString& value)>;

// The engine's tuning values, read by the engine and its console. The attachment settings are
// also recorded in the runtime's settings file.
class TWhatsEngineConfig {
public:
    // Sets the values the engine runs with, switches the automatic receipt of attachments on
    // (which makes the attachments folder in the program's folder) and deletes the stored script
    // "wapi.js", so that a fresh one is fetched. Raises UserError when the attachments folder
    // cannot be made.
    explicit TWhatsEngineConfig(TCEFConfig& runtime, TConfigNotification onNotificationCenter = {});
    TWhatsEngineConfig(const TWhatsEngineConfig&) = delete;
    TWhatsEngineConfig& operator=(const TWhatsEngineConfig&) = delete;

    // Takes over every value of `other` through the setters, so their rules apply.
    void Assign(const TWhatsEngineConfig& other);

    // Each send waits a random time from 0 up to below this many milliseconds.
    int AutoDelay() const { return m_autoDelay; }
    void setAutoDelay(int ms) { m_autoDelay = ms; }

    bool AutoDelete() const { return m_autoDelete; }
    void setAutoDelete(bool value) { m_autoDelete = value; }

    // Battery percentage at or below which the low-battery event fires; 5 to 90, otherwise
    // UserError "O valor deve estar entre 5 e 90" and the old value stays.
    int LowBatteryIs() const { return m_lowBatteryIs; }
    void setLowBatteryIs(int percent);

    // Period of the console's connection monitor in seconds; zero or less gives 3.
    int SecondsMonitor() const { return m_secondsMonitor; }
    void setSecondsMonitor(int seconds);

    bool ProcessGroupMessages() const { return m_processGroupMessages; }
    void setProcessGroupMessages(bool value) { m_processGroupMessages = value; }

    // Zoom steps of the console's page, 0 down to -5: a positive value is taken as its negative,
    // anything below -5 as -5. Every write notifies the engine (Th_AlterConfig).
    int Zoom() const { return m_zoom; }
    void setZoom(int zoom);

    // Switching on with no attachments folder set uses the program's folder. Recorded as
    // "Auto Receiver attached" ("-1" or "0").
    bool ReceiveAttachmentAuto() const { return m_receiveAttachmentAuto; }
    void setReceiveAttachmentAuto(bool value);

    // The attachments folder: the given folder followed by attachmentsFolderName(), with a
    // trailing "/". Setting a folder creates it (UserError "Erro ao criar diretório em <folder>"
    // when that fails, keeping the old one) and records the given value as "Auto Receiver attached
    // Path". A relative name counts from the program's folder; empty clears it.
    QString ReceiveAttachmentPath() const { return m_receiveAttachmentPath; }
    void setReceiveAttachmentPath(const QString& folder);
    static QString attachmentsFolderName() { return QStringLiteral("WhatsEngineAnexos"); }

    // Read by the engine when it has been loaded: start a session at once.
    bool AutoStart() const { return m_autoStart; }
    void setAutoStart(bool value) { m_autoStart = value; }
    bool ControlSend() const { return m_controlSend; }
    void setControlSend(bool value) { m_controlSend = value; }
    int ControlSendTimeSec() const { return m_controlSendTimeSec; }
    void setControlSendTimeSec(int seconds) { m_controlSendTimeSec = seconds; }

    const TConfigNotification& OnNotificationCenter() const { return m_onNotificationCenter; }
    void setOnNotificationCenter(TConfigNotification callback) {
        m_onNotificationCenter = std::move(callback);
    }

private:
    TCEFConfig& m_runtime;
    TConfigNotification m_onNotificationCenter;
    int m_autoDelay = 1000;
    bool m_autoDelete = false;
    int m_lowBatteryIs = 30;
    int m_secondsMonitor = 3;
    bool m_processGroupMessages = false;
    int m_zoom = -1;
    bool m_receiveAttachmentAuto = false;
    QString m_receiveAttachmentPath;
    QString m_receiveAttachmentGiven; // the folder as it was set, before the attachments name
    bool m_autoStart = false;
    bool m_controlSend = true;
    int m_controlSendTimeSec = 8;
};
