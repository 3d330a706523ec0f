// The relay program against the WhatsApp Web stand-in while its browser fails under it: the page's
// renderer killed in the middle of the sends, the whole browser killed in the middle of the sends,
// and a start after a kill that left the browser's profile lock behind. The relay brings the
// browser back with the kept login and drains its folder; every message arrives at least once and
// nothing is filed as sent that the stand-in did not get.

#include "HandOffListing.h"
#include "RelayProgramInstall.h"
#include "TempInstall.h"
#include "WhatsAppStandIn.h"

#include "common/platform/IniFile.h"
#include "common/text/HandOffFiles.h"
#include "common/text/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

// The processes below `root` (children, grandchildren...; only children with `childrenOnly`) whose
// command line holds `mark`.
QList<qint64> descendantsWith(qint64 root, const QByteArray& mark, bool childrenOnly = false) {
    QHash<qint64, qint64> parents;
    QHash<qint64, QByteArray> lines;
    for (const QString& entry : QDir(u"/proc"_qs).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(u"/proc/%1/stat"_qs.arg(pid));
        QFile cmdline(u"/proc/%1/cmdline"_qs.arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        parents.insert(pid, fields.value(1).toLongLong());
        lines.insert(pid, cmdline.readAll().replace('\0', ' '));
    }
    QList<qint64> found;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 up = it.value();
        for (int depth = 0; depth < (childrenOnly ? 0 : 8) && up > 1 && up != root; ++depth)
            up = parents.value(up);
        if (up == root && lines.value(it.key()).contains(mark))
            found << it.key();
    }
    return found;
}

class ParlomatCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.port(), 0) << "the stand-in did not start";
        ASSERT_TRUE(installRelayProgram(install, server, u"ParlomatCrashTest.exe"_qs,
                                        QStringLiteral(PARLOMAT_EXE), relay));
    }
    void TearDown() override {
        if (relay.state() != QProcess::NotRunning) {
            relay.terminate();
            if (!relay.waitForFinished(60000))
                relay.kill();
            relay.waitForFinished(10000);
        }
    }

    bool startLoggedIn() {
        relay.start();
        if (!relay.waitForStarted(10000))
            return false;
        server.request(u"control/login"_qs, true);
        return server.request(u"control/state?until=loggedIn&timeout=90000"_qs, false, 100000)[u"waited"_qs]
            .toBool();
    }
    int counter(const char* name) {
        return server.request(u"control/state"_qs, false)[u"counters"_qs][QString::fromLatin1(name)].toInt();
    }
    // The browser's own process (the relay's child on the debugging pipe) and its renderers.
    QList<qint64> browserProcesses() {
        return descendantsWith(relay.processId(), "--remote-debugging-pipe", true);
    }
    QList<qint64> renderers() { return descendantsWith(relay.processId(), "--type=renderer"); }

    // Letters to customers of their own and one document with two attachments.
    void handOff(int letters) {
        for (int i = 0; i < letters; ++i) {
            const QString name = u"ANIVER11%1.ini"_qs.arg(30000000 + i);
            install.writeFile(u"EnvioWhats/"_qs + name, u"Feliz aniversario %1\r\n"_qs.arg(i).toUtf8());
        }
        install.writeFile(u"docs/nota.xml"_qs, "<nfe numero=\"1\"/>");
        install.writeFile(u"docs/nota.pdf"_qs, "%PDF-1.4 documento " + QByteArray(30000, 'x'));
        install.writeFile(u"EnvioWhats/ArquivoEnvio_CX_u_1.ini"_qs,
                          ansiLines(HandOff::documentFileLines({u"1140000000"_qs, u"Documento 1"_qs,
                                                                install.path(u"docs/nota.xml"_qs),
                                                                install.path(u"docs/nota.pdf"_qs)})));
        total = letters + 1;
    }

    // The hand-off folder is empty and the document's two attachments have arrived.
    bool drains(int ms) {
        return QTest::qWaitFor(
            [&] {
                if (!messagesIn(install.path(u"EnvioWhats"_qs)).isEmpty())
                    return false;
                return server.request(u"control/delivery"_qs, false)[u"files"_qs].toArray().size() >= 2;
            },
            ms);
    }

    // Every message handed off arrived; every one filed as sent arrived; the attachments arrived.
    void expectDelivered() {
        const QJsonObject delivery = server.request(u"control/delivery"_qs, false);
        QHash<QString, int> texts; // "to|text" -> arrivals
        for (const QJsonValue entry : delivery[u"texts"_qs].toArray())
            texts.insert(entry[u"to"_qs].toString() + u'|' + entry[u"text"_qs].toString().trimmed(),
                         entry[u"count"_qs].toInt());
        const QStringList sent = filesIn(install.path(u"EnvioWhats/Enviados"_qs));
        EXPECT_EQ(sent.size(), total) << sent.join(u' ').toStdString();
        EXPECT_TRUE(filesIn(install.path(u"EnvioWhats/NaoEnviados"_qs)).isEmpty());
        for (const QString& name : sent) {
            const QStringList lines =
                splitLines(decodeWithByteOrderMark(install.readFile(u"EnvioWhats/Enviados/"_qs + name)).text);
            QString key;
            if (name.startsWith(u"ANIVER"))
                key = u"55"_qs + HandOff::letterDestination(name) + u"@c.us|"_qs + lines.value(0).trimmed();
            else
                key = u"55"_qs +
                      IniFile::valueIn(lines, HandOff::documentSection.toString(),
                                       HandOff::keyNumeroDestino.toString()) +
                      u"@c.us|"_qs +
                      IniFile::valueIn(lines, HandOff::documentSection.toString(),
                                       HandOff::keyMensagem.toString());
            EXPECT_TRUE(texts.contains(key)) << "filed as sent, never arrived: " << name.toStdString();
        }
        int files = 0;
        for (const QJsonValue entry : delivery[u"files"_qs].toArray())
            files += entry[u"count"_qs].toInt() > 0 ? 1 : 0;
        EXPECT_EQ(files, 2) << "the document's attachments";
        std::printf("duplicates: %d\n", delivery[u"duplicates"_qs].toInt());
        std::fflush(stdout);
    }

    // Kills what `victims` gives once the sends are under way, and checks that the relay drains.
    void killMidSend(const std::function<QList<qint64>()>& victims) {
        ASSERT_TRUE(startLoggedIn());
        // The connected notice comes first: the login is a few seconds old and written to the
        // profile (a kill right after the page stored it can lose it, as it can in any browser).
        ASSERT_TRUE(
            server.request(u"control/sent?min=1&timeout=60000"_qs, false, 70000)[u"waited"_qs].toBool());
        const int sentBefore = server.sentCount();
        handOff(6);
        // The first message of the folder has arrived: the next ones are on their way.
        ASSERT_TRUE(server
                        .request(u"control/sent?min=%1&timeout=90000"_qs.arg(sentBefore + 1), false,
                                 100000)[u"waited"_qs]
                        .toBool());
        const int logins = counter("logins");
        const QList<qint64> pids = victims();
        ASSERT_FALSE(pids.isEmpty());
        for (const qint64 pid : pids)
            ::kill(pid_t(pid), SIGKILL);
        EXPECT_TRUE(drains((total * 10 + 90) * 1000))
            << "left: " << messagesIn(install.path(u"EnvioWhats"_qs)).join(u' ').toStdString();
        EXPECT_EQ(relay.state(), QProcess::Running) << "the relay ended with its browser";
        EXPECT_EQ(counter("logins"), logins) << "the kept login asked for a new scan";
        expectDelivered();
    }

    WhatsAppStandIn server;
    TempInstall install;
    QProcess relay;
    int total = 0;
};

} // namespace

TEST_F(ParlomatCrashTest, APageCrashMidSendIsRecoveredAndNothingIsLost) {
    killMidSend([this] { return renderers(); });
}

TEST_F(ParlomatCrashTest, ABrowserKilledMidSendIsStartedAgainAndNothingIsLost) {
    killMidSend([this] { return browserProcesses(); });
}

TEST_F(ParlomatCrashTest, AStartAfterAKillThatLeftTheProfileLockBehind) {
    ASSERT_TRUE(startLoggedIn());
    // The connected notice has gone out, and the browser has had the time it takes to write the
    // login to its profile (a kill right after the page stored it can lose it, as it can in any
    // browser).
    ASSERT_TRUE(server.request(u"control/sent?min=1&timeout=60000"_qs, false, 70000)[u"waited"_qs].toBool());
    QTest::qWait(10000);
    const QList<qint64> browser = browserProcesses();
    ASSERT_EQ(browser.size(), 1);
    // The relay and its browser die at once; the browser has no chance to take its lock away.
    relay.kill();
    relay.waitForFinished(10000);
    ::kill(pid_t(browser.first()), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(u"/proc/%1"_qs.arg(browser.first())); }, 10000));
    const QFileInfo lock(install.path(u"User Data/SingletonLock"_qs));
    ASSERT_TRUE(lock.isSymLink()) << "the killed browser left no lock to test with";

    const int logins = counter("logins");
    handOff(2);
    ASSERT_TRUE(startLoggedIn());
    EXPECT_TRUE(drains((total * 10 + 60) * 1000));
    EXPECT_EQ(counter("logins"), logins) << "the kept login asked for a new scan";
    expectDelivered();
}
