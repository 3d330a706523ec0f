// The relay program itself, in a throw-away installation, against the WhatsApp Web stand-in: it
// logs in, sends a birthday letter dropped in its hand-off folder, files it as sent, and ends in
// order on SIGTERM.

#include "TempInstall.h"

#include "common/text/RelayCopyName.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class ParlomatProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(state.isValid());
        server.setProgram(u"/usr/bin/python3"_qs);
        server.setArguments({QStringLiteral(QORVA_FIXTURES) + u"/whatsapp-standin/server.py"_qs, u"--port"_qs,
                             u"0"_qs, u"--state-dir"_qs, state.path()});
        server.start();
        ASSERT_TRUE(server.waitForStarted(10000));
        while (!server.canReadLine())
            ASSERT_TRUE(server.waitForReadyRead(10000)) << "the stand-in did not say its port";
        const QByteArray line = server.readLine().trimmed();
        ASSERT_TRUE(line.startsWith("PORT "));
        base = u"http://127.0.0.1:"_qs + QString::fromLatin1(line.mid(5)) + u'/';
    }

    void TearDown() override {
        if (relay.state() != QProcess::NotRunning) {
            relay.kill();
            relay.waitForFinished(10000);
        }
        server.terminate();
        server.waitForFinished(10000);
    }

    QJsonObject call(const QByteArray& verb, const QString& path) {
        QNetworkRequest request{QUrl(base + path)};
        request.setTransferTimeout(120000);
        QNetworkReply* reply = network.sendCustomRequest(request, verb);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer;
    }

    void installRelay() {
        for (const char* folder : {"EnvioWhats/Enviados", "EnvioWhats/NaoEnviados"})
            ASSERT_TRUE(QDir().mkpath(install.path(QString::fromLatin1(folder))));
        install.writeFile(u"enderecos.ini"_qs, (u"[ENDERECOS]\r\nWhatsAppWeb="_qs + base +
                                                u"\r\nScriptWAPI="_qs + base + u"wapi.js\r\n"_qs)
                                                   .toUtf8());
        install.writeFile(u"libcef.dll"_qs, {});
        const QString copy = install.path(relayCopyName(install.folder()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PARLOMAT_EXE), copy));
        relay.setProgram(copy);
        relay.setWorkingDirectory(install.folder());
        relay.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    QTemporaryDir state;
    TempInstall install;
    QProcess server;
    QProcess relay;
    QNetworkAccessManager network;
    QString base;
};

bool waitForFile(const QString& path, int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
        if (QFile::exists(path))
            return true;
        QThread::msleep(100);
    }
    return QFile::exists(path);
}

} // namespace

TEST_F(ParlomatProgramTest, LogsInSendsABirthdayLetterAndEndsOnSigterm) {
    installRelay();
    relay.start();
    ASSERT_TRUE(relay.waitForStarted(10000));

    ASSERT_TRUE(call("GET", u"control/state?until=qr&timeout=60000"_qs)[u"waited"_qs].toBool());
    call("POST", u"control/login"_qs);
    ASSERT_TRUE(call("GET", u"control/state?until=loggedIn&timeout=60000"_qs)[u"waited"_qs].toBool());

    install.writeFile(u"EnvioWhats/ANIVER1198765432.ini"_qs,
                      QByteArrayLiteral("Feliz aniversario, Maria!\r\n"));
    const QJsonObject sent = call("GET", u"control/sent?to=551198765432@c.us&min=1&timeout=60000"_qs);
    ASSERT_TRUE(sent[u"waited"_qs].toBool());
    const QJsonArray messages = sent[u"messages"_qs].toArray();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0][u"kind"_qs].toString(), u"text"_qs);
    EXPECT_TRUE(messages[0][u"text"_qs].toString().startsWith(u"Feliz aniversario, Maria!"_qs));
    EXPECT_TRUE(waitForFile(install.path(u"EnvioWhats/Enviados/ANIVER1198765432.ini"_qs), 10000));
    EXPECT_FALSE(QFile::exists(install.path(u"EnvioWhats/ANIVER1198765432.ini"_qs)));

    relay.terminate();
    ASSERT_TRUE(relay.waitForFinished(60000)) << "the relay did not end on SIGTERM";
    EXPECT_EQ(relay.exitStatus(), QProcess::NormalExit);
    // The queue database outlived the run.
    EXPECT_TRUE(QFile::exists(install.path(u"dbprocessamento.sdb"_qs)));
}
