#pragma once

#include "common/text/HandOffFiles.h"
#include "common/text/RelayCopyName.h"

#include <QString>
#include <QStringList>

// The files of the relay in the program folder, by the names they have always had.
namespace RelayFiles {

// Its presence means the relay package is installed.
inline QString marker() {
    return HandOff::relayMarkerFile();
}
inline QString package() {
    return QStringLiteral("whatsappftp.7z");
}
inline QString signature() {
    return QStringLiteral("whatsappftp.7z.sig");
}
// Held while one installation of the package runs, so that two windows or two users of one
// installation never unpack over each other.
inline QString installationLock() {
    return QStringLiteral(".pacote-whatsapp.lock");
}
// Paths on the supplier's download server.
inline QString packagePath() {
    return QStringLiteral("/notificacao/") + package();
}
inline QString signaturePath() {
    return QStringLiteral("/notificacao/") + signature();
}

inline QString shippedRelay() {
    return relayProgramFile();
}
inline QString cache() {
    return QStringLiteral("cache");
}
inline QString userData() {
    return QStringLiteral("User Data");
}
inline QString engineSettings() {
    return QStringLiteral("ConfWhatsEngine.ini");
}
inline QString script() {
    return QStringLiteral("wapi.js");
}
inline QString restartMarker() {
    return QStringLiteral("reiniciawhats.tmp");
}

// The browser runtime's files, in the order in which they are deleted.
inline QStringList runtimeFiles() {
    return {QStringLiteral("cef_sandbox.lib"),
            QStringLiteral("chrome_100_percent.pak"),
            QStringLiteral("chrome_200_percent.pak"),
            QStringLiteral("chrome_elf.dll"),
            QStringLiteral("d3dcompiler_47.dll"),
            QStringLiteral("icudtl.dat"),
            QStringLiteral("libcef.dll"),
            QStringLiteral("libcef.lib"),
            QStringLiteral("libGLESv2.dll"),
            QStringLiteral("resources.pak"),
            QStringLiteral("snapshot_blob.bin"),
            QStringLiteral("v8_context_snapshot.bin"),
            QStringLiteral("vk_swiftshader.dll"),
            QStringLiteral("vk_swiftshader_icd.json"),
            QStringLiteral("vulkan-1.dll")};
}

} // namespace RelayFiles
