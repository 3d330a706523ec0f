// The relay program itself, in a throw-away installation, against the WhatsApp Web stand-in: it
// logs in, sends a birthday letter dropped in its hand-off folder, files it as sent, and ends in
// order on SIGTERM.

#include "TempInstall.h"
#include "WhatsAppStandIn.h"

#include "common/history/HistoryFiles.h"
#include "common/history/HistoryReader.h"
#include "common/platform/RelayStateFile.h"
#include "common/process/ProcessTable.h"
#include "common/text/RelayCopyName.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

namespace {

class ParlomatProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(server.port(), 0) << "the stand-in did not start"; }

    void TearDown() override {
        if (relay.state() != QProcess::NotRunning) {
            relay.kill();
            relay.waitForFinished(10000);
        }
    }

    QJsonObject call(const QByteArray& verb, const QString& path) {
        return server.request(path, verb == "POST", 120000);
    }

    void installRelay() {
        for (const char* folder : {"EnvioWhats/Enviados", "EnvioWhats/NaoEnviados"})
            ASSERT_TRUE(QDir().mkpath(install.path(QString::fromLatin1(folder))));
        install.writeFile(u"enderecos.ini"_qs, server.addresses());
        install.writeFile(u"libcef.dll"_qs, {});
        const QString copy = install.path(relayCopyName(install.folder()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PARLOMAT_EXE), copy));
        relay.setProgram(copy);
        relay.setWorkingDirectory(install.folder());
        relay.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    // Installs and starts the relay and scans its QR code with the stand-in's phone.
    void startLoggedIn() {
        installRelay();
        relay.start();
        ASSERT_TRUE(relay.waitForStarted(10000));
        ASSERT_TRUE(call("GET", u"control/state?until=qr&timeout=60000"_qs)[u"waited"_qs].toBool());
        call("POST", u"control/login"_qs);
        ASSERT_TRUE(call("GET", u"control/state?until=loggedIn&timeout=60000"_qs)[u"waited"_qs].toBool());
    }

    WhatsAppStandIn server;
    TempInstall install;
    QProcess relay;
};

bool waitForFile(const QString& path, int ms) {
    return QTest::qWaitFor([&path] { return QFile::exists(path); }, ms);
}

// The events of the relay's history lines, by destination, in the order written.
QHash<QString, QStringList> historyByNumber(const QString& installation) {
    QHash<QString, QStringList> found;
    for (const QString& file : History::allFiles(installation)) {
        for (const History::Record& record : History::readFile(file).records)
            found[record.destino].append(record.evento);
    }
    return found;
}

} // namespace

TEST_F(ParlomatProgramTest, LogsInSendsABirthdayLetterAndEndsOnSigterm) {
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());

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

// The phone removes the linked session while the relay runs: the relay ends in order (from the
// page's console callback, on the next turn of its event loop), and the next start shows the QR
// code instead of a lost login.
TEST_F(ParlomatProgramTest, APhoneLogoutEndsTheRelayInOrderAndTheNextStartShowsTheQrCode) {
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    // The connected notice shows the relay got as far as its intake.
    ASSERT_TRUE(call("GET", u"control/sent?min=1&timeout=60000"_qs)[u"waited"_qs].toBool());

    call("POST", u"control/logout"_qs);
    ASSERT_TRUE(relay.waitForFinished(60000)) << "the relay did not end after the phone's logout";
    EXPECT_EQ(relay.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(relay.exitCode(), 0);

    relay.start();
    ASSERT_TRUE(relay.waitForStarted(10000));
    EXPECT_TRUE(call("GET", u"control/state?until=qr&timeout=60000"_qs)[u"waited"_qs].toBool());
    EXPECT_FALSE(call("GET", u"control/state"_qs)[u"loggedIn"_qs].toBool());
}

// A customer answers "Sair!" on the phone: the relay reads it from the page (leaving the other
// unread replies unread), puts the account on the opt-out list, answers once, files the next
// birthday letter to that account (written in its eight-digit form) as not sent and says so in
// its history and state files.
TEST_F(ParlomatProgramTest, AReplyAskingToStopIsAnsweredAndTheNextLetterIsNotSent) {
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    ASSERT_TRUE(call("GET", u"control/sent?min=1&timeout=60000"_qs)[u"waited"_qs].toBool()); // connected

    call("POST", u"control/incoming?from=5531987651234@c.us&text=Bom%20dia"_qs);
    call("POST", u"control/incoming?from=5511912345678@c.us&text=%20Sair!%20"_qs);
    const QJsonObject answer = call("GET", u"control/sent?to=5511912345678@c.us&min=1&timeout=90000"_qs);
    ASSERT_TRUE(answer[u"waited"_qs].toBool());
    ASSERT_EQ(answer[u"messages"_qs].toArray().size(), 1);
    EXPECT_TRUE(answer[u"messages"_qs][0][u"text"_qs].toString().startsWith(
        u"Pronto! Você não receberá mais mensagens automáticas."_qs));

    install.writeFile(u"EnvioWhats/ANIVER1112345678.ini"_qs, QByteArrayLiteral("Feliz aniversario!\r\n"));
    EXPECT_TRUE(waitForFile(install.path(u"EnvioWhats/NaoEnviados/ANIVER1112345678.ini.erro.txt"_qs), 30000));
    EXPECT_EQ(install.readFile(u"EnvioWhats/NaoEnviados/ANIVER1112345678.ini.erro.txt"_qs),
              QByteArray("Cliente pediu para n\xE3o receber mensagens\r\n"));
    // The reading left the other customer's reply unread; the relay's answer is the only send to
    // the account that asked to stop.
    for (const auto& event : call("GET", u"control/events?action=seen"_qs)[u"events"_qs].toArray())
        EXPECT_NE(event[u"chat"_qs].toString(), u"5531987651234@c.us"_qs);
    EXPECT_EQ(call("GET", u"control/sent?to=5511912345678@c.us"_qs)[u"count"_qs].toInt(), 1);
    EXPECT_EQ(call("GET", u"control/sent?to=551112345678@c.us"_qs)[u"count"_qs].toInt(), 0);

    const QByteArray optOut = install.readFile(u"Historico/descadastros.jsonl"_qs);
    EXPECT_TRUE(optOut.contains("\"acao\":\"sair\"")) << optOut.toStdString();
    EXPECT_TRUE(optOut.contains("\"id\":\"5511912345678@c.us\"")) << optOut.toStdString();
    const QString history = History::filePath(install.folder(), History::relayOrigin(GetComputerNameFunc()),
                                              QDate::currentDate());
    QFile historyFile(history);
    ASSERT_TRUE(historyFile.open(QIODevice::ReadOnly)) << history.toStdString();
    const QByteArray lines = historyFile.readAll();
    EXPECT_TRUE(lines.contains("\"evento\":\"descadastrado\"")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("\"evento\":\"nao-enviado\"")) << lines.toStdString();

    relay.terminate();
    ASSERT_TRUE(relay.waitForFinished(60000));
    const auto state = RelayStateFile::read(install.path(RelayStateFile::fileName()));
    ASSERT_TRUE(state.state.contagens24h);
    EXPECT_EQ(state.state.contagens24h->descadastrados, 1);
}

// Letters to numbers of each kind: one whose account WhatsApp knows only without the ninth digit,
// one only with it, one without any. Each goes to the form that has the account, or is filed at
// once; the phone's delivery reports reach the history.
TEST_F(ParlomatProgramTest, LettersGoToTheFormWhatsAppKnowsAndTheirOutcomesReachTheHistory) {
    call("POST", u"control/numbers?onlyWithout9=2187654321&onlyWith9=1133334444&none=1122223333"_qs);
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    for (const char* number : {"2187654321", "1133334444", "1122223333"})
        install.writeFile(u"EnvioWhats/ANIVER"_qs + QString::fromLatin1(number) + u".ini"_qs,
                          QByteArrayLiteral("Feliz aniversario!\r\n"));

    EXPECT_TRUE(waitForFile(install.path(u"EnvioWhats/NaoEnviados/ANIVER1122223333.ini.erro.txt"_qs), 90000));
    EXPECT_EQ(install.readFile(u"EnvioWhats/NaoEnviados/ANIVER1122223333.ini.erro.txt"_qs),
              QByteArray("N\xfamero sem WhatsApp: 1122223333\r\n"));
    EXPECT_TRUE(waitForFile(install.path(u"EnvioWhats/Enviados/ANIVER2187654321.ini"_qs), 90000));
    EXPECT_TRUE(waitForFile(install.path(u"EnvioWhats/Enviados/ANIVER1133334444.ini"_qs), 90000));
    EXPECT_EQ(call("GET", u"control/sent?to=552187654321@c.us"_qs)[u"count"_qs].toInt(), 1);
    EXPECT_EQ(call("GET", u"control/sent?to=5511933334444@c.us"_qs)[u"count"_qs].toInt(), 1);
    EXPECT_EQ(call("GET", u"control/sent?to=551133334444@c.us"_qs)[u"count"_qs].toInt(), 0);

    call("POST", u"control/delivered?status=2"_qs);
    const QStringList sentDelivered{u"enviado"_qs, u"entregue"_qs};
    const bool reported = QTest::qWaitFor(
        [&] {
            const auto lines = historyByNumber(install.folder());
            return lines.value(u"552187654321"_qs) == sentDelivered &&
                   lines.value(u"551133334444"_qs) == sentDelivered;
        },
        90000);
    const auto lines = historyByNumber(install.folder());
    EXPECT_TRUE(reported) << lines.value(u"552187654321"_qs).join(u',').toStdString() << " / "
                          << lines.value(u"551133334444"_qs).join(u',').toStdString();
    EXPECT_EQ(lines.value(u"551122223333"_qs), QStringList{u"sem-whatsapp"_qs});

    relay.terminate();
    ASSERT_TRUE(relay.waitForFinished(60000));
}
