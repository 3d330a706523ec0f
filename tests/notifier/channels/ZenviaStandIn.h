#pragma once

#include "StandInProcess.h"

// The SMS provider stand-in of tests/fixtures/zenvia-standin on a free port of 127.0.0.1, ended with
// the test. It checks every request itself and records it; tests script its answers.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <stdexcept>

class ZenviaStandIn {
public:
    ZenviaStandIn(const QString& cert, const QString& key, const QString& account, const QString& password) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_port = startStandIn(m_process,
                              {QStringLiteral(QORVA_FIXTURES "/zenvia-standin/server.py"), u"--cert"_qs, cert,
                               u"--key"_qs, key, u"--state"_qs, m_state.path(), u"--account"_qs, account,
                               u"--password"_qs, password},
                              "SMS provider stand-in");
    }

    ~ZenviaStandIn() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    ZenviaStandIn(const ZenviaStandIn&) = delete;
    ZenviaStandIn& operator=(const ZenviaStandIn&) = delete;

    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }

    // Answers for the next requests, one each; the last one stays.
    void script(const QJsonArray& answers) const {
        QFile file(m_state.filePath(u"answers.json"_qs));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(QJsonDocument(answers).toJson()) < 0)
            throw std::runtime_error("cannot script the stand-in");
    }

    QList<QJsonObject> requests() const { return readJsonLines(m_state.filePath(u"requests.jsonl"_qs)); }

private:
    QTemporaryDir m_state;
    QProcess m_process;
    int m_port = 0;
};
