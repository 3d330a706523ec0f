#include "HandOffListing.h"
#include "KillSeed.h"
#include "TempInstall.h"
#include "common/platform/IniFile.h"
#include "common/platform/RelayStateFile.h"
#include "common/text/HandOffFiles.h"
#include "common/text/TextEncoding.h"
#include "common/text/TextRoutines.h"

#include <QDir>
#include <QFile>
#include <QHash>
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

// The relay killed with SIGKILL at random moments of intake and send loop, twenty times, then run
// to the end. Delivery is checked at the page's record: every letter and document filed as sent
// and every attachment row marked "ENVIADO" was taken by the page; duplicates (a kill after the
// page took a message but before the relay filed it) are counted and reported, a loss fails.
TEST(KillRestart, NothingLostAcrossTwentyKills) {
    TempInstall install;
    for (const char16_t* folder : {u"EnvioWhats/Enviados", u"EnvioWhats/NaoEnviados"})
        QDir().mkpath(install.path(QString::fromUtf16(folder)));
    install.writeFile(u"libcef.dll"_qs, "");
    QSet<QString> attachments;
    QSet<QString> texts;
    for (int i = 0; i < 60; ++i) {
        const QString text = u"parabens %1"_qs.arg(i);
        install.writeFile(u"EnvioWhats/ANIVER11%1.ini"_qs.arg(20000000 + i), text.toUtf8() + "\r\n");
        texts << text;
    }
    for (int i = 0; i < 15; ++i) {
        const QString xml = install.path(u"docs/%1.xml"_qs.arg(i));
        const QString pdf = install.path(u"docs/%1.pdf"_qs.arg(i));
        install.writeFile(u"docs/%1.xml"_qs.arg(i), "<xml/>");
        install.writeFile(u"docs/%1.pdf"_qs.arg(i), "%PDF");
        attachments << xml << pdf;
        const QString text = u"doc %1"_qs.arg(i);
        texts << text;
        install.writeFile(u"EnvioWhats/ArquivoEnvio_CX_u_%1.ini"_qs.arg(i),
                          ansiLines(HandOff::documentFileLines({u"1187654321"_qs, text, xml, pdf})));
    }

    // The kill moments come from a seed that a failure report shows, so that the run can be
    // replayed: QORVA_KILL_SEED=<seed> ctest -R test_kill_restart.
    const quint32 usedSeed = killSeed();
    SCOPED_TRACE("QORVA_KILL_SEED=" + std::to_string(usedSeed));
    QRandomGenerator generator(usedSeed);
    auto* rng = &generator;
    int midway = 0;
    constexpr int kKills = 20;
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess relay;
        relay.start(QStringLiteral(KILL_HELPER), {install.folder(), QString::number(rng->generate())});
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
    relay.start(QStringLiteral(KILL_HELPER), {install.folder(), QString::number(rng->generate())});
    ASSERT_TRUE(relay.waitForFinished(100000));
    ASSERT_EQ(relay.exitCode(), 0) << relay.readAllStandardError().toStdString();

    EXPECT_TRUE(messagesIn(install.path(u"EnvioWhats"_qs)).isEmpty());
    const QStringList sent = filesIn(install.path(u"EnvioWhats/Enviados"_qs));
    EXPECT_EQ(sent.size(), 75) << sent.join(u' ').toStdString();
    const QStringList notSent = filesIn(install.path(u"EnvioWhats/NaoEnviados"_qs));
    for (const QString& name : notSent)
        ADD_FAILURE() << "filed as not sent: " << name.toStdString() << ": "
                      << install.readFile(u"EnvioWhats/NaoEnviados/"_qs + name).left(200).toStdString();

    // What the page took, with how often.
    QHash<QString, int> takenTexts;
    QHash<QString, int> takenFiles;
    for (const QByteArray& line : install.readFile(u"entregues.log"_qs).split('\n')) {
        const QString record = QString::fromUtf8(line);
        if (record.startsWith(u"text\t") && !record.contains(u"Conectado ao servidor"))
            ++takenTexts[record.mid(5)];
        else if (record.startsWith(u"file\t"))
            ++takenFiles[record.mid(5)];
    }
    // Every message filed as sent was taken by the page (the file's own text says which it is).
    for (const QString& name : sent) {
        const QStringList lines =
            splitLines(decodeWithByteOrderMark(install.readFile(u"EnvioWhats/Enviados/"_qs + name)).text);
        QString text = lines.value(0).trimmed();
        if (name.startsWith(u"ArquivoEnvio"))
            text =
                IniFile::valueIn(lines, HandOff::documentSection.toString(), HandOff::keyMensagem.toString());
        EXPECT_TRUE(takenTexts.contains(text)) << "filed as sent, never taken: " << name.toStdString();
    }
    EXPECT_EQ(QSet<QString>(takenTexts.keyBegin(), takenTexts.keyEnd()), texts);

    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"check"_qs);
    db.setDatabaseName(install.path(u"dbprocessamento.sdb"_qs));
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(u"select count(*) from filaprocesso where status <> 'ENVIADO'"_qs));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        ASSERT_TRUE(q.exec(u"select arquivo from filaprocesso where status = 'ENVIADO'"_qs));
        while (q.next()) {
            EXPECT_TRUE(takenFiles.contains(q.value(0).toString()))
                << "marked ENVIADO, never taken: " << q.value(0).toString().toStdString();
        }
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"check"_qs);
    EXPECT_EQ(QSet<QString>(takenFiles.keyBegin(), takenFiles.keyEnd()), attachments);

    int duplicates = 0;
    for (const int count : takenTexts)
        duplicates += count - 1;
    for (const int count : takenFiles)
        duplicates += count - 1;
    std::printf("duplicates: %d over %d kills (%d messages and %lld attachments)\n", duplicates, kKills,
                int(texts.size()), qlonglong(attachments.size()));
}

} // namespace
