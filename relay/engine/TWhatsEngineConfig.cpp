/*
 * Keeps the engine's tuning values and checks some of them on write: the battery threshold is
 * range-checked, the monitor period and zoom are clamped, and every zoom write is passed on
 * through the notification callback. The two attachment setters work together. Switching automatic
 * receipt on with no folder set falls back to the program folder, and setting a folder creates it
 * on disk and records it in the runtime's settings file. Assign copies another instance through
 * the same setters.
 */
#include "relay/engine/TWhatsEngineConfig.h"

#include "relay/engine/EngineLog.h"
#include "relay/engine/TCEFConfig.h"

#include "common/platform/UserError.h"

#include <QDir>
#include <QFile>

namespace {

QString sectionPathDefines() {
    return QStringLiteral("Path Defines");
}

} // namespace

TWhatsEngineConfig::TWhatsEngineConfig(TCEFConfig& runtime, TConfigNotification onNotificationCenter)
    : m_runtime(runtime)
    , m_onNotificationCenter(std::move(onNotificationCenter)) {
    // This runs before the script is deleted. The flag starts false and no folder is set, so it
    // creates the attachments folder under the program folder and records both settings; a
    // UserError here leaves the stored script in place.
    setReceiveAttachmentAuto(true);
    const QString script = m_runtime.programFolder() + u"wapi.js"_qs;
    if (QFile::exists(script) && !QFile::remove(script))
        qCWarning(lcEngine) << "cannot delete the stored script" << script;
}

void TWhatsEngineConfig::Assign(const TWhatsEngineConfig& other) {
    setAutoDelay(other.AutoDelay());
    setAutoDelete(other.AutoDelete());
    setLowBatteryIs(other.LowBatteryIs());
    setSecondsMonitor(other.SecondsMonitor());
    setProcessGroupMessages(other.ProcessGroupMessages());
    // The folder is copied as it was given, not as the built path, so the attachments name is not
    // appended twice. It is set before the automatic flag so that switching on finds this folder
    // instead of the program folder.
    setReceiveAttachmentPath(other.m_receiveAttachmentGiven);
    setReceiveAttachmentAuto(other.ReceiveAttachmentAuto());
    setAutoStart(other.AutoStart());
    setControlSend(other.ControlSend());
    setControlSendTimeSec(other.ControlSendTimeSec());
    setZoom(other.Zoom());
}

void TWhatsEngineConfig::setLowBatteryIs(int percent) {
    if (percent < 5 || percent > 90)
        throw UserError(u"O valor deve estar entre 5 e 90"_qs);
    m_lowBatteryIs = percent;
}

void TWhatsEngineConfig::setSecondsMonitor(int seconds) {
    m_secondsMonitor = seconds > 0 ? seconds : 3;
}

void TWhatsEngineConfig::setZoom(int zoom) {
    // Example: 3 becomes -3, -8 is raised to -5, and 0 stays 0.
    if (zoom > 0)
        zoom = -zoom;
    m_zoom = qMax(zoom, -5);
    if (m_onNotificationCenter)
        m_onNotificationCenter(TTypeHeader::Th_AlterConfig, QString::number(m_zoom));
}

void TWhatsEngineConfig::setReceiveAttachmentAuto(bool value) {
    // An unchanged value returns before anything is written to the settings file.
    if (value == m_receiveAttachmentAuto)
        return;
    if (value && m_receiveAttachmentPath.isEmpty())
        setReceiveAttachmentPath(m_runtime.programFolder());
    m_receiveAttachmentAuto = value;
    m_runtime.UpdateIniFile(sectionPathDefines(), u"Auto Receiver attached"_qs,
                            value ? QStringLiteral("-1") : QStringLiteral("0"));
}

void TWhatsEngineConfig::setReceiveAttachmentPath(const QString& folder) {
    if (folder == m_receiveAttachmentPath)
        return;
    QString attachments;
    // An empty folder would otherwise put the attachments at the file system's root.
    if (!folder.isEmpty()) {
        // Example: with the program folder "/app/", "dados" gives "/app/dados/WhatsEngineAnexos/",
        // and "/srv/x" gives "/srv/x/WhatsEngineAnexos/".
        QString base = QDir::isAbsolutePath(folder) ? folder : m_runtime.programFolder() + folder;
        if (!base.endsWith(u'/'))
            base += u'/';
        attachments = base + attachmentsFolderName() + u'/';
        if (!QDir().mkpath(attachments))
            throw UserError(u"Erro ao criar diretório em "_qs + attachments);
    }
    m_receiveAttachmentPath = attachments;
    m_receiveAttachmentGiven = folder;
    m_runtime.UpdateIniFile(sectionPathDefines(), u"Auto Receiver attached Path"_qs, folder);
}
