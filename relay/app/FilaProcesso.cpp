/*
 * Wraps one named Qt SQLite connection that holds the attachment queue table. open registers the
 * connection under a name unique to this instance and close removes it; every other method fetches
 * that connection by name without opening it, so open must succeed first. insert adds rows with
 * the waiting status, nextWaiting reads the oldest of them, waitingCount counts them, and markSent
 * switches one row by id to the sent status, stamping the send date and time. transaction and
 * commit group inserts, and each refused write passes through refused, which hands the database's
 * reason to writeRefused.
 */
#include "relay/app/FilaProcesso.h"

#include "relay/app/RelayLog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// Each fragment is followed by a newline, so the statement text keeps one line per fragment; an
// empty list gives an empty string.
QString joinLines(std::initializer_list<const char16_t*> lines) {
    QString text;
    for (const char16_t* line : lines)
        text += QString::fromUtf16(line) + u'\n';
    return text;
}

// Both status values are always bound as parameters, never written into the SQL text.
const QString statusWaiting = QStringLiteral("NAOENVIADO");
const QString statusSent = QStringLiteral("ENVIADO");

} // namespace

// A fresh UUID in the name lets several instances each hold their own Qt connection without one
// replacing or removing another's.
FilaProcesso::FilaProcesso()
    : m_connection(u"filaprocesso-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// Removes the named connection from Qt's registry so it does not outlive the instance.
FilaProcesso::~FilaProcesso() {
    close();
}

QString FilaProcesso::createStatement() {
    return joinLines({u"  CREATE TABLE filaprocesso (", u"  id integer NOT NULL PRIMARY KEY AUTOINCREMENT,",
                      u"  ordem integer,", u"  telefone varchar(30),", u"  data date,", u"  hora time,",
                      u"  mensagem text,", u"  status varchar(10),", u"  erros integer,",
                      u"  arquivo varchar(500),", u"  dataenvio date,", u"  horaenvio time,",
                      u"  temarquivo boolean", u"  );"});
}

// dataenvio and horaenvio are left out, so they stay null until markSent fills them.
QString FilaProcesso::insertStatement() {
    return joinLines(
        {u"INSERT INTO filaprocesso",
         u"  (ordem, telefone, data, hora, mensagem, status, erros, arquivo, temarquivo)", u"VALUES",
         u"  (:ordem, :telefone, :data, :hora, :mensagem, :status, :erros, :arquivo, :temarquivo)"});
}

// The status goes in as a bound value: a double-quoted "NAOENVIADO" names a column as soon as
// SQLite is built without its old string fallback.
QString FilaProcesso::nextWaitingStatement() {
    // The autoincrement id only grows, so ordering by it returns the earliest inserted waiting
    // row.
    return joinLines(
        {u"select * from filaprocesso", u"  where status = :status", u"order by id", u"limit 1 "});
}

QString FilaProcesso::updateStatement() {
    return joinLines({u"UPDATE filaprocesso", u"SET",
                      u"  status = :status, erros = :erros, dataenvio = :dataenvio, horaenvio = :horaenvio",
                      u"WHERE", u"  id = :id"});
}

bool FilaProcesso::open(const QString& path, QString* error) {
    // Closing first means a second open replaces the earlier connection instead of adding another
    // under a name still in use.
    close();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        // The connection stays registered but closed, so isOpen reports false until close removes
        // it.
        qCWarning(lcRelay) << "queue database not opened:" << db.lastError().text();
        return false;
    }
    // A power cut or a kill must never leave a half-written row behind.
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    return true;
}

bool FilaProcesso::isOpen() const {
    // Testing contains first means a closed or never-opened instance reads as not open without
    // asking Qt for a name it does not hold.
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

void FilaProcesso::close() {
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The handle lives in its own scope so that no QSqlDatabase copy of the connection remains
        // when removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void FilaProcesso::createTable() {
    // Fetched without opening, like the connection in every method below, so nothing happens
    // usefully here before open.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(createStatement()))
        qCDebug(lcRelay) << "table not created:" << query.lastError().text();
}

bool FilaProcesso::insert(const QString& telefone, const QString& arquivo, const QDateTime& now,
                          QString* error, qint64* id) {
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    bool ok = query.prepare(insertStatement());
    if (ok) {
        // Every row gets order 1, an empty message and an error count of 0; the date is stored as
        // ISO text and the time as HH:mm:ss text.
        query.bindValue(QStringLiteral(":ordem"), 1);
        query.bindValue(QStringLiteral(":telefone"), telefone);
        query.bindValue(QStringLiteral(":data"), now.date().toString(Qt::ISODate));
        query.bindValue(QStringLiteral(":hora"), now.time().toString(QStringLiteral("HH:mm:ss")));
        query.bindValue(QStringLiteral(":mensagem"), QString());
        query.bindValue(QStringLiteral(":status"), statusWaiting);
        query.bindValue(QStringLiteral(":erros"), 0);
        query.bindValue(QStringLiteral(":arquivo"), arquivo);
        query.bindValue(QStringLiteral(":temarquivo"), true);
        ok = query.exec();
    }
    // When prepare fails, exec never runs, and lastError holds the prepare error, which is both
    // reported and returned.
    if (!ok) {
        refused(query.lastError());
        if (error)
            *error = query.lastError().text();
    } else if (id) {
        *id = query.lastInsertId().toLongLong();
    }
    return ok;
}

// The same nullopt is returned when the query fails and when no row waits, and only four columns
// are read.
std::optional<FilaProcesso::Row> FilaProcesso::nextWaiting() {
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.prepare(nextWaitingStatement()))
        return std::nullopt;
    query.bindValue(QStringLiteral(":status"), statusWaiting);
    if (!query.exec() || !query.next())
        return std::nullopt;
    Row row;
    row.id = query.value(QStringLiteral("id")).toLongLong();
    row.telefone = query.value(QStringLiteral("telefone")).toString();
    row.arquivo = query.value(QStringLiteral("arquivo")).toString();
    row.status = query.value(QStringLiteral("status")).toString();
    return row;
}

int FilaProcesso::waitingCount() {
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.prepare(QStringLiteral("select count(*) from filaprocesso where status = :status")))
        return 0;
    query.bindValue(QStringLiteral(":status"), statusWaiting);
    // count(*) always yields one row, so no row or a failed exec means the query failed and reads
    // as 0.
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}

bool FilaProcesso::markSent(qint64 id, const QDateTime& now, QString* error) {
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    bool ok = query.prepare(updateStatement());
    if (ok) {
        query.bindValue(QStringLiteral(":status"), statusSent);
        // Nothing reads the column; it keeps the 0 of the insert rather than turning null.
        query.bindValue(QStringLiteral(":erros"), 0);
        query.bindValue(QStringLiteral(":dataenvio"), now.date().toString(Qt::ISODate));
        query.bindValue(QStringLiteral(":horaenvio"), now.time().toString(QStringLiteral("HH:mm:ss")));
        query.bindValue(QStringLiteral(":id"), id);
        // Exactly one changed row is required: an unknown id runs without error yet changes
        // nothing, and counts as a failure.
        ok = query.exec() && query.numRowsAffected() == 1;
    }
    if (!ok) {
        // In the zero-row case the error type is NoError, so refused stays silent while `error`
        // receives whatever reason the empty error gives.
        refused(query.lastError());
        if (error)
            *error = reasonOf(query.lastError());
    }
    return ok;
}

bool FilaProcesso::transaction() {
    // False when the driver cannot start a transaction; the caller then inserts without one.
    return QSqlDatabase::database(m_connection, false).transaction();
}

bool FilaProcesso::commit(QString* error) {
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (db.commit())
        return true;
    refused(db.lastError());
    if (error)
        *error = db.lastError().text();
    // After a failed commit the pending inserts are rolled back, so the connection leaves the
    // transaction with none of them.
    db.rollback();
    return false;
}

void FilaProcesso::rollback() {
    QSqlDatabase::database(m_connection, false).rollback();
}

bool FilaProcesso::probeWrite(QString* error) {
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // Rewriting the header's version field with its own value goes through the journal and the
    // file as every write does, and changes nothing.
    bool ok = query.exec(QStringLiteral("PRAGMA user_version")) && query.next();
    if (ok) {
        const int version = query.value(0).toInt();
        // The read statement is released before the same query runs the write.
        query.finish();
        ok = query.exec(QStringLiteral("PRAGMA user_version = ") + QString::number(version));
    }
    if (!ok) {
        refused(query.lastError());
        if (error)
            *error = reasonOf(query.lastError());
    }
    return ok;
}

void FilaProcesso::refused(const QSqlError& error) {
    // A statement that ran but found nothing to change is no refusal.
    if (error.type() == QSqlError::NoError)
        return;
    // When no callback is set, refusals only reach callers through their return values.
    if (writeRefused)
        writeRefused(reasonOf(error));
}

QString FilaProcesso::reasonOf(const QSqlError& error) {
    // The database's own message is preferred; when it is empty the driver's combined text is
    // used, both trimmed.
    const QString said = error.databaseText().trimmed();
    return said.isEmpty() ? error.text().trimmed() : said;
}
