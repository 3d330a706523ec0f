#pragma once

#include "StandInProcess.h"

// The SMTP stand-in of tests/fixtures/smtp-standin on a free port of 127.0.0.1, ended with the
// test; what it received is read back from its folder.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>

class SmtpStandIn {
public:
    struct Options {
        QString mode = u"plain"_qs;
        QString cert; // with its key beside it (.key for .pem)
        QString login;
        QString password;
        bool onlyLoginMechanism = false;
    };

    explicit SmtpStandIn(const Options& options) {
        QStringList args{QStringLiteral(QORVA_FIXTURES "/smtp-standin/server.py"), u"--mode"_qs, options.mode,
                         u"--out"_qs, m_out.path()};
        if (!options.cert.isEmpty()) {
            QString key = options.cert;
            key.replace(u".pem"_qs, u".key"_qs);
            args << u"--cert"_qs << options.cert << u"--key"_qs << key;
        }
        if (!options.login.isEmpty())
            args << u"--login"_qs << options.login << u"--password"_qs << options.password;
        if (options.onlyLoginMechanism)
            args << u"--only-login-mechanism"_qs;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_port = startStandIn(m_process, args, "SMTP stand-in");
    }

    ~SmtpStandIn() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    SmtpStandIn(const SmtpStandIn&) = delete;
    SmtpStandIn& operator=(const SmtpStandIn&) = delete;

    QString port() const { return QString::number(m_port); }

    // The messages taken so far, in order, as the stand-in described them.
    QList<QJsonObject> messages() const {
        QList<QJsonObject> out;
        for (int n = 1;; ++n) {
            QFile file(m_out.filePath(QStringLiteral("message-%1.json").arg(n)));
            if (!file.open(QIODevice::ReadOnly))
                return out;
            out.append(QJsonDocument::fromJson(file.readAll()).object());
        }
    }

    // Every login the server was offered: mechanism, login and password.
    QList<QJsonObject> logins() const { return readJsonLines(m_out.filePath(u"logins.jsonl"_qs)); }

private:
    QTemporaryDir m_out;
    QProcess m_process;
    int m_port = 0;
};
