/*
 * Keeps per-key attempt counts in the tentativas table on the queue's database connection and uses
 * them to choose the next queue row to send. note() continues or restarts a record according to
 * its content, close() marks a key finished, and forget() deletes it. nextDueRow and openRowCount
 * join tentativas onto filaprocesso by the 'fila:' key, so that closed or pausing rows are left
 * out. When that join cannot be prepared, they fall back to the plain queue methods.
 */
#include "relay/app/SendAttempts.h"

#include "relay/app/RelayLog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Only rows with this queue status are offered or counted.
const QString statusWaiting = QStringLiteral("NAOENVIADO");

// Times are stored as milliseconds since the epoch. A NULL column, such as the times of a row
// created by close(), reads back as an invalid QDateTime.
QDateTime fromMs(const QVariant& value) {
    return value.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(value.toLongLong());
}

// An invalid time is written as NULL, so fromMs restores it as invalid.
QVariant toMs(const QDateTime& time) {
    return time.isValid() ? QVariant(time.toMSecsSinceEpoch()) : QVariant();
}

SendAttempts::Record recordOf(const QSqlQuery& query) {
    SendAttempts::Record r;
    r.tentativas = query.value(QStringLiteral("tentativas")).toInt();
    r.primeira = fromMs(query.value(QStringLiteral("primeira")));
    r.ultima = fromMs(query.value(QStringLiteral("ultima")));
    r.conectadoMs = query.value(QStringLiteral("conectado")).toLongLong();
    r.sessao = query.value(QStringLiteral("sessao")).toLongLong();
    r.conteudo = query.value(QStringLiteral("conteudo")).toString();
    r.encerrada = query.value(QStringLiteral("encerrada")).toInt() != 0;
    r.motivo = query.value(QStringLiteral("motivo")).toString();
    return r;
}

} // namespace

bool SendAttempts::createTable() {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    const bool ok = query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tentativas ("
                                              " chave text NOT NULL PRIMARY KEY,"
                                              " tentativas integer NOT NULL,"
                                              " primeira integer, ultima integer,"
                                              " conectado integer NOT NULL DEFAULT 0,"
                                              " sessao integer NOT NULL DEFAULT 0,"
                                              " conteudo text, encerrada integer NOT NULL DEFAULT 0,"
                                              " motivo text)"));
    if (!ok)
        qCWarning(lcRelay) << "attempts table not created:" << query.lastError().text();
    return ok;
}

std::optional<SendAttempts::Record> SendAttempts::find(const QString& key) const {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    if (!query.prepare(QStringLiteral("select * from tentativas where chave = :chave")))
        return std::nullopt;
    query.bindValue(QStringLiteral(":chave"), key);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return recordOf(query);
}

QHash<QString, SendAttempts::Record> SendAttempts::files() const {
    QHash<QString, Record> records;
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    if (!query.exec(QStringLiteral("select * from tentativas where chave like 'arquivo:%'")))
        return records;
    // The prefix length comes from fileKey itself, so cutting it off each chave leaves the bare
    // file name. The LIKE pattern has to match this same prefix.
    const qsizetype prefix = fileKey(QString()).size();
    while (query.next())
        records.insert(query.value(QStringLiteral("chave")).toString().mid(prefix), recordOf(query));
    return records;
}

SendAttempts::Record SendAttempts::note(const QString& key, const QString& conteudo, const QDateTime& now,
                                        qint64 sessao, const QString& motivo) {
    Record r;
    // A stored record is continued only when it counted the same content. A file whose digest
    // changed starts again at zero attempts.
    if (const auto found = find(key); found && found->conteudo == conteudo)
        r = *found;
    r.conteudo = conteudo;
    if (r.tentativas == 0)
        r.primeira = now;
    // Only the time the session stayed connected between two attempts counts towards giving up:
    // a relay that was stopped or waiting for a login did not give the page its chance.
    if (r.tentativas > 0 && sessao != 0 && sessao == r.sessao && r.ultima.isValid())
        r.conectadoMs += std::max<qint64>(0, r.ultima.msecsTo(now));
    // Example: attempts at 10:00 and 10:04 in session 7 add 240000 ms. A third attempt at 10:10 in
    // session 8 adds nothing and only records session 8.
    ++r.tentativas;
    r.ultima = now;
    r.sessao = sessao;
    r.motivo = motivo;

    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    // INSERT OR REPLACE writes the whole row with encerrada 0, so noting an attempt also reopens a
    // closed record.
    bool ok = query.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO tentativas"
        " (chave, tentativas, primeira, ultima, conectado, sessao, conteudo, encerrada, motivo)"
        " VALUES (:chave, :tentativas, :primeira, :ultima, :conectado, :sessao, :conteudo, 0, :motivo)"));
    if (ok) {
        query.bindValue(QStringLiteral(":chave"), key);
        query.bindValue(QStringLiteral(":tentativas"), r.tentativas);
        query.bindValue(QStringLiteral(":primeira"), toMs(r.primeira));
        query.bindValue(QStringLiteral(":ultima"), toMs(r.ultima));
        query.bindValue(QStringLiteral(":conectado"), r.conectadoMs);
        query.bindValue(QStringLiteral(":sessao"), r.sessao);
        query.bindValue(QStringLiteral(":conteudo"), r.conteudo);
        query.bindValue(QStringLiteral(":motivo"), r.motivo);
        ok = query.exec();
    }
    if (!ok) {
        qCWarning(lcRelay) << "attempt not recorded for" << key << query.lastError().text();
        // Besides being logged, the error goes to m_fila.refused. The record is still returned, so
        // the caller can judge givesUp on it.
        m_fila.refused(query.lastError());
    }
    return r;
}

void SendAttempts::close(const QString& key, const QString& motivo) {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    // The upsert closes a key even if no attempt was ever noted. A new row gets zero attempts and
    // NULL times, while an existing row keeps its counts and changes only encerrada and motivo.
    bool ok =
        query.prepare(QStringLiteral("INSERT INTO tentativas (chave, tentativas, encerrada, motivo)"
                                     " VALUES (:chave, 0, 1, :motivo)"
                                     " ON CONFLICT(chave) DO UPDATE SET encerrada = 1, motivo = :motivo"));
    if (ok) {
        query.bindValue(QStringLiteral(":chave"), key);
        query.bindValue(QStringLiteral(":motivo"), motivo);
        ok = query.exec();
    }
    if (!ok) {
        qCWarning(lcRelay) << "row not closed:" << key << query.lastError().text();
        m_fila.refused(query.lastError());
    }
}

void SendAttempts::forget(const QString& key) {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    if (query.prepare(QStringLiteral("delete from tentativas where chave = :chave"))) {
        query.bindValue(QStringLiteral(":chave"), key);
        if (!query.exec())
            m_fila.refused(query.lastError());
    }
}

std::optional<FilaProcesso::Row> SendAttempts::nextDueRow(const QDateTime& now,
                                                          const QSet<qint64>& busy) const {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    // Rows never tried have a NULL ultima and sort as 0, so they come first; the rest follow by
    // oldest attempt, then by id. A last attempt after now (clock set back) does not hold the row.
    if (!query.prepare(QStringLiteral("select f.id, f.telefone, f.arquivo, f.status from filaprocesso f"
                                      " left join tentativas t on t.chave = 'fila:' || f.id"
                                      " where f.status = :status and coalesce(t.encerrada, 0) = 0"
                                      "   and (t.ultima is null or t.ultima <= :limite or t.ultima > :agora)"
                                      " order by coalesce(t.ultima, 0), f.id"))) {
        // Without the attempts table the queue still goes out, oldest first.
        const auto row = m_fila.nextWaiting();
        // In this fallback only the single oldest waiting row is looked at, so a busy oldest row
        // yields nothing rather than the next row.
        return row && !busy.contains(row->id) ? row : std::nullopt;
    }
    query.bindValue(QStringLiteral(":status"), statusWaiting);
    // Example: with now at 12:00:00 the limit is 11:59:00, so a row last tried at 11:59:30 waits
    // and a row tried at 11:58:50 is offered.
    query.bindValue(QStringLiteral(":limite"), now.toMSecsSinceEpoch() - kRetryPauseMs);
    query.bindValue(QStringLiteral(":agora"), now.toMSecsSinceEpoch());
    if (!query.exec())
        return std::nullopt;
    while (query.next()) {
        FilaProcesso::Row row;
        row.id = query.value(0).toLongLong();
        // Busy rows are skipped in SQL order, so the answer is the first row not in busy.
        if (busy.contains(row.id))
            continue;
        row.telefone = query.value(1).toString();
        row.arquivo = query.value(2).toString();
        row.status = query.value(3).toString();
        return row;
    }
    return std::nullopt;
}

int SendAttempts::openRowCount() const {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    // If the join cannot be prepared, the plain waiting count is used, closed rows included. A
    // failed exec gives 0 instead.
    if (!query.prepare(QStringLiteral("select count(*) from filaprocesso f"
                                      " left join tentativas t on t.chave = 'fila:' || f.id"
                                      " where f.status = :status and coalesce(t.encerrada, 0) = 0")))
        return m_fila.waitingCount();
    query.bindValue(QStringLiteral(":status"), statusWaiting);
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}
