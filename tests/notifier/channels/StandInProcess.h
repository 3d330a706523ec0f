#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <stdexcept>
#include <string>

// Starts a Python stand-in that announces its port on a line "PORT <n>" and returns that port.
inline int startStandIn(QProcess& process, const QStringList& args, const std::string& what) {
    process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process.waitForStarted(10000))
        throw std::runtime_error("cannot start the " + what);
    int port = 0;
    while (port == 0 && process.waitForReadyRead(15000)) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("PORT "))
                port = line.mid(5).toInt();
        }
    }
    if (port == 0)
        throw std::runtime_error("the " + what + " reported no port");
    return port;
}
