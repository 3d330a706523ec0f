#pragma once

#include "TempInstall.h"
#include "WhatsAppStandIn.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

// Lays out an installation for the real relay program against the WhatsApp Web stand-in and points
// `relay` at a copy of the program named `copyName`. The copy's own name keeps it out of reach of the
// process rules (the fourth copy, ending the relay by name) of relays that other tests run from
// installations with the same first folder. False when a step failed.
inline bool installRelayProgram(TempInstall& install, const WhatsAppStandIn& server, const QString& copyName,
                                const QString& program, QProcess& relay) {
    for (const char* folder : {"EnvioWhats/Enviados", "EnvioWhats/NaoEnviados"}) {
        if (!QDir().mkpath(install.path(QString::fromLatin1(folder))))
            return false;
    }
    install.writeFile(QStringLiteral("enderecos.ini"), server.addresses());
    install.writeFile(QStringLiteral("libcef.dll"), {});
    const QString copy = install.path(copyName);
    if (!QFile::copy(program, copy))
        return false;
    relay.setProgram(copy);
    relay.setWorkingDirectory(install.folder());
    relay.setProcessChannelMode(QProcess::ForwardedChannels);
    return true;
}
