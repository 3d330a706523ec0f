/*
 * Checks the SQLite queue that FilaProcesso keeps in dbprocessamento.sdb. It covers the exact text
 * of its statements and shows that creating the table on an existing file keeps its rows. Waiting
 * rows come out in insertion order until each is marked sent, rolled-back inserts leave nothing,
 * and a file that cannot be opened is reported. A second, plain connection reads the raw columns
 * to confirm what the insert and the update wrote.
 */
#include "TempInstall.h"
#include "relay/app/FilaProcesso.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// One fixed queue time lets the date and time columns be checked literally: marking a row sent 8
// seconds later gives 09:30:13 in horaenvio.
const QDateTime queuedAt(QDate(2026, 12, 13), QTime(9, 30, 5));

TEST(FilaProcesso, StatementsAsTheQueueHasAlwaysRunThem) {
    const QStringList create = FilaProcesso::createStatement().split(u'\n', Qt::SkipEmptyParts);
    // SkipEmptyParts drops blank lines, so the 14 counted lines run from the CREATE line to the
    // closing parenthesis.
    ASSERT_EQ(create.size(), 14);
    EXPECT_EQ(create.first(), u"  CREATE TABLE filaprocesso (");
    EXPECT_EQ(create[1], u"  id integer NOT NULL PRIMARY KEY AUTOINCREMENT,");
    EXPECT_EQ(create[12], u"  temarquivo boolean");
    EXPECT_EQ(create.last(), u"  );");
    EXPECT_TRUE(FilaProcesso::insertStatement().contains(
        u"  (:ordem, :telefone, :data, :hora, :mensagem, :status, :erros, :arquivo, :temarquivo)"));
    // No double-quoted strings: SQLite may read them as column names.
    EXPECT_FALSE(FilaProcesso::nextWaitingStatement().contains(u'"'));
    EXPECT_TRUE(FilaProcesso::updateStatement().contains(u"WHERE\n  id = :id"));
}

TEST(FilaProcesso, FreshFileGetsTheTableAndAnExistingOneKeepsItsRows) {
    TempInstall install;
    const QString path = install.path(u"dbprocessamento.sdb"_qs);
    {
        // This queue lives only inside the block, so the same file is opened again below by a new
        // object.
        FilaProcesso fila;
        ASSERT_TRUE(fila.open(path));
        fila.createTable();
        QString error;
        ASSERT_TRUE(fila.insert(u"1187654321"_qs, u"/tmp/a.xml"_qs, queuedAt, &error)) << error.toStdString();
        ASSERT_TRUE(fila.insert(u"1187654321"_qs, u"/tmp/a.pdf"_qs, queuedAt, &error));
    }
    EXPECT_TRUE(QFile::exists(path));
    FilaProcesso fila;
    ASSERT_TRUE(fila.open(path));
    fila.createTable(); // exists already: silently ignored
    auto row = fila.nextWaiting();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->arquivo, u"/tmp/a.xml");
    EXPECT_EQ(row->telefone, u"1187654321");
    EXPECT_EQ(row->status, u"NAOENVIADO");
    ASSERT_TRUE(fila.markSent(row->id, queuedAt.addSecs(8)));
    row = fila.nextWaiting();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->arquivo, u"/tmp/a.pdf");
    ASSERT_TRUE(fila.markSent(row->id, queuedAt.addSecs(16)));
    // Once both rows are marked sent nothing waits, and an id that was never inserted cannot be
    // marked.
    EXPECT_FALSE(fila.nextWaiting());
    EXPECT_FALSE(fila.markSent(999, queuedAt));

    // Rows stay, with the columns the insert and the update promise.
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"check"_qs);
    db.setDatabaseName(path);
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(u"select ordem, data, hora, mensagem, status, erros, dataenvio, horaenvio, "
                           "temarquivo from filaprocesso order by id"_qs));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
        EXPECT_EQ(q.value(1).toString(), u"2026-12-13");
        EXPECT_EQ(q.value(2).toString(), u"09:30:05");
        EXPECT_EQ(q.value(3).toString(), u"");
        EXPECT_EQ(q.value(4).toString(), u"ENVIADO");
        EXPECT_EQ(q.value(5).toInt(), 0);
        EXPECT_EQ(q.value(6).toString(), u"2026-12-13");
        EXPECT_EQ(q.value(7).toString(), u"09:30:13");
        EXPECT_TRUE(q.value(8).toBool());
        EXPECT_TRUE(q.next());
        EXPECT_FALSE(q.next());
    }
    // The connection is closed and the handle released before removeDatabase, which Qt warns about
    // while a QSqlDatabase still refers to the connection.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"check"_qs);
}

TEST(FilaProcesso, RolledBackRowsAreGone) {
    TempInstall install;
    FilaProcesso fila;
    ASSERT_TRUE(fila.open(install.path(u"dbprocessamento.sdb"_qs)));
    fila.createTable();
    ASSERT_TRUE(fila.transaction());
    QString error;
    ASSERT_TRUE(fila.insert(u"1187654321"_qs, u"/tmp/a.xml"_qs, queuedAt, &error));
    // The insert ran inside the transaction, so rolling it back leaves no row for nextWaiting.
    fila.rollback();
    EXPECT_FALSE(fila.nextWaiting());
}

TEST(FilaProcesso, UnopenableFileIsReported) {
    FilaProcesso fila;
    QString error;
    EXPECT_FALSE(fila.open(u"/nonexistent-folder/dbprocessamento.sdb"_qs, &error));
    EXPECT_FALSE(error.isEmpty());
    // A queue whose open failed returns no waiting row.
    EXPECT_FALSE(fila.nextWaiting());
}

} // namespace
