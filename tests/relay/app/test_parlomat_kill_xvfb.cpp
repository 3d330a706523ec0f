// The relay program against the WhatsApp Web stand-in, killed with SIGKILL at random moments while
// it works through letters and documents, and started again each time. Delivery is checked at the
// stand-in: every message filed as sent and every attachment row marked "ENVIADO" arrived there
// (files byte for byte); duplicates are counted and printed, a loss fails.
//
// QORVA_KILL_SEED=<seed> replays the kill moments; QORVA_KILL_COUNT sets the number of kills (3 by
// default, to keep the run short; the full run by hand is QORVA_KILL_COUNT=20).

#include "HandOffListing.h"
#include "KillSeed.h"
#include "RelayProgramInstall.h"
#include "TempInstall.h"
#include "WhatsAppStandIn.h"

#include "common/platform/IniFile.h"
#include "common/text/HandOffFiles.h"
#include "common/text/TextEncoding.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

class ParlomatKillTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(server.port(), 0) << "the stand-in did not start"; }
    void TearDown() override { stop(); }

    void install() {
        ASSERT_TRUE(installRelayProgram(folder_, server, u"ParlomatKillTest.exe"_qs,
                                        QStringLiteral(PARLOMAT_EXE), relay));
    }

    // Starts the relay and scans its QR code (a login kept in the profile needs none).
    bool startLoggedIn() {
        relay.start();
        if (!relay.waitForStarted(10000))
            return false;
        server.request(u"control/login"_qs, true);
        return server.request(u"control/state?until=loggedIn&timeout=90000"_qs, false, 100000)[u"waited"_qs]
            .toBool();
    }

    void stop() {
        if (relay.state() == QProcess::NotRunning)
            return;
        relay.terminate();
        if (!relay.waitForFinished(60000)) {
            relay.kill();
            relay.waitForFinished(10000);
        }
    }

    int waitingRows() {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"check"_qs);
        db.setDatabaseName(folder_.path(u"dbprocessamento.sdb"_qs));
        int count = -1;
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(u"select count(*) from filaprocesso where status <> 'ENVIADO'"_qs) && q.next())
                count = q.value(0).toInt();
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"check"_qs);
        return count;
    }

    QStringList sentRows() {
        QStringList files;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"rows"_qs);
            db.setDatabaseName(folder_.path(u"dbprocessamento.sdb"_qs));
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(u"select arquivo from filaprocesso where status = 'ENVIADO'"_qs);
                while (q.next())
                    files << q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(u"rows"_qs);
        return files;
    }

    WhatsAppStandIn server;
    TempInstall folder_;
    QProcess relay;
};

QString sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST_F(ParlomatKillTest, NothingFiledAsSentIsLostAcrossKills) {
    install();
    bool countGiven = false;
    const int kills = qEnvironmentVariable("QORVA_KILL_COUNT").toInt(&countGiven);
    const int killCount = countGiven ? kills : 3;
    const int letters = killCount >= 10 ? 24 : 6;
    const int documents = killCount >= 10 ? 4 : 1;

    // Destinations differ per message, so that the stand-in's record tells them apart.
    QHash<QString, QString> letterTexts; // file name -> text
    for (int i = 0; i < letters; ++i) {
        const QString name = u"ANIVER11%1.ini"_qs.arg(30000000 + i);
        letterTexts.insert(name, u"Feliz aniversario %1"_qs.arg(i));
        folder_.writeFile(u"EnvioWhats/"_qs + name, letterTexts[name].toUtf8() + "\r\n");
    }
    QSet<QString> attachmentHashes;
    for (int i = 0; i < documents; ++i) {
        QByteArray xml = "<nfe numero=\"" + QByteArray::number(i) + "\"/>";
        QByteArray pdf = "%PDF-1.4 documento " + QByteArray::number(i);
        pdf.append(QByteArray(20000 + i, char('a' + i % 26)));
        folder_.writeFile(u"docs/%1.xml"_qs.arg(i), xml);
        folder_.writeFile(u"docs/%1.pdf"_qs.arg(i), pdf);
        attachmentHashes << sha256Of(folder_.path(u"docs/%1.xml"_qs.arg(i)))
                         << sha256Of(folder_.path(u"docs/%1.pdf"_qs.arg(i)));
        folder_.writeFile(
            u"EnvioWhats/ArquivoEnvio_CX_u_%1.ini"_qs.arg(i),
            ansiLines(HandOff::documentFileLines({u"11%1"_qs.arg(40000000 + i), u"Documento %1"_qs.arg(i),
                                                  folder_.path(u"docs/%1.xml"_qs.arg(i)),
                                                  folder_.path(u"docs/%1.pdf"_qs.arg(i))})));
    }

    const quint32 usedSeed = killSeed();
    SCOPED_TRACE("QORVA_KILL_SEED=" + std::to_string(usedSeed));
    QRandomGenerator rng(usedSeed);

    const int total = letters + documents;
    for (int kill = 0; kill < killCount; ++kill) {
        ASSERT_TRUE(startLoggedIn()) << "start " << kill;
        // The first intake comes about 7 s after the login and each message takes 6 to 8 s more, so
        // the kill falls in the work of the first one or two messages of this run.
        QTest::qWait(rng.bounded(7000, 20000));
        relay.kill();
        relay.waitForFinished(10000);
        const int filed = int(filesIn(folder_.path(u"EnvioWhats/Enviados"_qs)).size());
        std::printf("kill %d: %d of %d messages filed as sent\n", kill + 1, filed, total);
        std::fflush(stdout);
    }

    // The last run to the end: the hand-off folder and the queue drain.
    ASSERT_TRUE(startLoggedIn());
    const bool drained = QTest::qWaitFor(
        [&] { return messagesIn(folder_.path(u"EnvioWhats"_qs)).isEmpty() && waitingRows() == 0; },
        (total * 6 + documents * 2 * 8 + 60) * 1000);
    stop();
    ASSERT_TRUE(drained) << "left: " << messagesIn(folder_.path(u"EnvioWhats"_qs)).join(u' ').toStdString();

    const QJsonObject delivery = server.request(u"control/delivery"_qs, false);
    QHash<QString, int> texts; // "to|text" -> arrivals
    for (const QJsonValue& entry : delivery[u"texts"_qs].toArray())
        texts.insert(entry[u"to"_qs].toString() + u'|' + entry[u"text"_qs].toString().trimmed(),
                     entry[u"count"_qs].toInt());
    QHash<QString, int> files; // sha256 -> arrivals
    for (const QJsonValue& entry : delivery[u"files"_qs].toArray())
        files[entry[u"sha256"_qs].toString()] += entry[u"count"_qs].toInt();

    const QStringList sent = filesIn(folder_.path(u"EnvioWhats/Enviados"_qs));
    EXPECT_EQ(sent.size(), total) << sent.join(u' ').toStdString();
    int duplicates = 0;
    EXPECT_TRUE(filesIn(folder_.path(u"EnvioWhats/NaoEnviados"_qs)).isEmpty());
    for (const QString& name : sent) {
        const QStringList lines =
            splitLines(decodeWithByteOrderMark(folder_.readFile(u"EnvioWhats/Enviados/"_qs + name)).text);
        QString key;
        if (name.startsWith(u"ANIVER"))
            key = u"55"_qs + HandOff::letterDestination(name) + u"@c.us|"_qs + lines.value(0).trimmed();
        else
            key =
                u"55"_qs +
                IniFile::valueIn(lines, HandOff::documentSection.toString(),
                                 HandOff::keyNumeroDestino.toString()) +
                u"@c.us|"_qs +
                IniFile::valueIn(lines, HandOff::documentSection.toString(), HandOff::keyMensagem.toString());
        EXPECT_TRUE(texts.contains(key)) << "filed as sent, never arrived: " << name.toStdString();
        duplicates += std::max(0, texts.value(key) - 1);
    }
    const QStringList rows = sentRows();
    EXPECT_EQ(rows.size(), documents * 2);
    for (const QString& row : rows)
        EXPECT_TRUE(files.contains(sha256Of(row))) << "marked ENVIADO, never arrived: " << row.toStdString();
    for (const QString& hash : attachmentHashes) {
        EXPECT_TRUE(files.contains(hash));
        duplicates += std::max(0, files.value(hash) - 1);
    }

    std::printf("duplicates: %d over %d kills (%d messages, %d attachments)\n", duplicates, killCount, total,
                documents * 2);
    std::fflush(stdout);
}
