#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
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

// The objects of a stand-in's JSON-lines record, one per non-blank line; none when the file is missing.
inline QList<QJsonObject> readJsonLines(const QString& path) {
    QList<QJsonObject> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    }
    return out;
}
