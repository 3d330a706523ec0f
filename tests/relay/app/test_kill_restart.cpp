#include "TempInstall.h"
#include "common/platform/RelayStateFile.h"
#include "common/text/HandOffFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The message files waiting in the hand-off folder, without the relay's state file.
QStringList messagesIn(const QString& folder) {
    QStringList files = filesIn(folder);
    files.removeIf([](const QString& name) { return !HandOff::messageKindOf(name); });
    return files;
}

// The relay killed with SIGKILL at random moments of intake and send loop, twenty times, then run
// to the end: no message file and no queue row is lost, every attachment reaches the engine.
TEST(KillRestart, NothingLostAcrossTwentyKills) {
    TempInstall install;
    for (const char16_t* folder : {u"EnvioWhats/Enviados", u"EnvioWhats/NaoEnviados"})
        QDir().mkpath(install.path(QString::fromUtf16(folder)));
    install.writeFile(u"libcef.dll"_qs, "");
    QSet<QString> attachments;
    for (int i = 0; i < 60; ++i)
        install.writeFile(u"EnvioWhats/ANIVER11%1.ini"_qs.arg(20000000 + i), "parabens\r\n");
    for (int i = 0; i < 15; ++i) {
        const QString xml = install.path(u"docs/%1.xml"_qs.arg(i));
        const QString pdf = install.path(u"docs/%1.pdf"_qs.arg(i));
        install.writeFile(u"docs/%1.xml"_qs.arg(i), "<xml/>");
        install.writeFile(u"docs/%1.pdf"_qs.arg(i), "%PDF");
        attachments << xml << pdf;
        install.writeFile(u"EnvioWhats/ArquivoEnvio_CX_u_%1.ini"_qs.arg(i),
                          ansiLines(HandOff::documentFileLines({u"1187654321"_qs, u"doc"_qs, xml, pdf})));
    }

    // The kill moments come from a seed that a failure report shows, so that the run can be
    // replayed: QORVA_KILL_SEED=<seed> ctest -R test_kill_restart.
    bool seedGiven = false;
    const quint32 seed = qEnvironmentVariable("QORVA_KILL_SEED").toUInt(&seedGiven);
    const quint32 usedSeed = seedGiven ? seed : QRandomGenerator::system()->generate();
    std::printf("kill moments from seed %u (replay with QORVA_KILL_SEED=%u)\n", usedSeed, usedSeed);
    std::fflush(stdout);
    SCOPED_TRACE("QORVA_KILL_SEED=" + std::to_string(usedSeed));
    QRandomGenerator generator(usedSeed);
    auto* rng = &generator;
    int midway = 0;
    for (int kill = 0; kill < 20; ++kill) {
        QProcess relay;
        relay.start(QStringLiteral(KILL_HELPER), {install.folder()});
        ASSERT_TRUE(relay.waitForStarted());
        // A random number of clock steps, then a random moment inside the next one: counted in
        // steps, a slow start-up on a busy machine cannot push every kill before the work begins.
        const int steps = rng->bounded(1, 31);
        int seen = 0;
        while (seen < steps && relay.waitForReadyRead(20000))
            seen += relay.readAllStandardOutput().count('\n');
        QThread::usleep(rng->bounded(0, 3000));
        relay.kill();
        relay.waitForFinished();
        // Killed at any moment, the relay leaves its previous state or its new one, never half.
        const auto state = RelayStateFile::read(install.path(RelayStateFile::fileName()));
        EXPECT_NE(state.kind, RelayStateFile::ReadResult::Kind::Unreadable) << "after kill " << kill;
        if (!filesIn(install.path(u"EnvioWhats/Enviados"_qs)).isEmpty() &&
            !messagesIn(install.path(u"EnvioWhats"_qs)).isEmpty())
            ++midway;
    }
    // The kills fell in the middle of the work, not before or after it.
    EXPECT_GT(midway, 0);

    QProcess relay;
    relay.start(QStringLiteral(KILL_HELPER), {install.folder()});
    ASSERT_TRUE(relay.waitForFinished(100000));
    ASSERT_EQ(relay.exitCode(), 0) << relay.readAllStandardError().toStdString();

    EXPECT_TRUE(messagesIn(install.path(u"EnvioWhats"_qs)).isEmpty());
    const QStringList sent = filesIn(install.path(u"EnvioWhats/Enviados"_qs));
    EXPECT_EQ(sent.size(), 75) << sent.join(u' ').toStdString();
    EXPECT_TRUE(filesIn(install.path(u"EnvioWhats/NaoEnviados"_qs)).isEmpty());

    const QList<QByteArray> handed = install.readFile(u"entregues.log"_qs).split('\n');
    QSet<QString> handedSet;
    for (const QByteArray& line : handed) {
        if (!line.isEmpty())
            handedSet.insert(QString::fromUtf8(line));
    }
    EXPECT_EQ(handedSet, attachments);

    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"check"_qs);
    db.setDatabaseName(install.path(u"dbprocessamento.sdb"_qs));
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(u"select count(*) from filaprocesso where status <> 'ENVIADO'"_qs));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"check"_qs);
}

} // namespace
