#pragma once

// The WhatsApp Web stand-in server of tests/fixtures, started on a free port for one test and ended
// with it.
#include "EventLoopWait.h"

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

// The injected script the stand-in hands out, for consoles that take it without downloading.
inline QString standInScript() {
    QFile script(QStringLiteral(QORVA_FIXTURES "/whatsapp-standin/wapi.js"));
    return script.open(QIODevice::ReadOnly) ? QString::fromUtf8(script.readAll()) : QString();
}

// The stand-in server on a free port, ended with the test.
class WhatsAppStandIn {
public:
    WhatsAppStandIn() {
        m_process.setProgram(u"/usr/bin/python3"_qs);
        m_process.setArguments({QStringLiteral(QORVA_FIXTURES "/whatsapp-standin/server.py"), u"--port"_qs,
                                u"0"_qs, u"--state-dir"_qs, m_state.path()});
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        while (m_port == 0 && m_process.waitForReadyRead(10000)) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT "))
                m_port = line.mid(5).toInt();
        }
    }
    ~WhatsAppStandIn() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    int port() const { return m_port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    // The "enderecos.ini" that points an installation at this server.
    QByteArray addresses() const {
        return QStringLiteral("[ENDERECOS]\r\nWhatsAppWeb=%1\r\nScriptWAPI=%1wapi.js\r\n")
            .arg(base())
            .toLatin1();
    }

    QJsonObject request(const QString& path, bool post, int ms = 15000) {
        QNetworkRequest request(QUrl(base() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_qs);
        std::unique_ptr<QNetworkReply> reply(post ? m_net.post(request, QByteArray("{}"))
                                                  : m_net.get(request));
        QNetworkReply* raw = reply.get();
        waitUntil([raw] { return raw->isFinished(); }, ms);
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
    int sentCount() { return request(u"control/sent"_qs, false).value(u"count").toInt(); }

private:
    QTemporaryDir m_state;
    QProcess m_process;
    QNetworkAccessManager m_net;
    int m_port = 0;
};
