/*
 * Keeps one row per customer reply acted on, in the table respostas on the queue's database
 * connection, with its account, the answer it is owed and whether that answer went. note() inserts
 * the row, known() tests for it, due() lists the answers still owed oldest first and answered()
 * clears one. createTable() must have run before any of them. Failed writes are logged and handed
 * to m_fila.refused(); failed reads give false or an empty list.
 */
#include "relay/app/HandledReplies.h"

#include "relay/app/RelayLog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

bool HandledReplies::createTable() {
    // Passing false takes the queue's named connection as it stands, without opening it.
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    const bool ok = query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS respostas ("
                                              " mensagem text NOT NULL PRIMARY KEY,"
                                              " conta text NOT NULL,"
                                              " resposta text,"
                                              " respondida integer NOT NULL DEFAULT 0,"
                                              " quando integer NOT NULL)"));
    if (!ok)
        qCWarning(lcRelay) << "replies table not created:" << query.lastError().text();
    return ok;
}

bool HandledReplies::known(const QString& mensagem) const {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    // A failed prepare or query reads as not known, the same as a missing row.
    if (!query.prepare(QStringLiteral("select 1 from respostas where mensagem = :mensagem")))
        return false;
    query.bindValue(QStringLiteral(":mensagem"), mensagem);
    return query.exec() && query.next();
}

bool HandledReplies::note(const QString& mensagem, const QString& conta, const QString& resposta,
                          const QDateTime& now) {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    // OR IGNORE keeps the first row for a mensagem: a second note() changes neither its answer nor
    // its flag, and still returns true.
    bool ok = query.prepare(QStringLiteral("INSERT OR IGNORE INTO respostas"
                                           " (mensagem, conta, resposta, respondida, quando)"
                                           " VALUES (:mensagem, :conta, :resposta, :respondida, :quando)"));
    if (ok) {
        query.bindValue(QStringLiteral(":mensagem"), mensagem);
        query.bindValue(QStringLiteral(":conta"), conta);
        query.bindValue(QStringLiteral(":resposta"), resposta);
        // An empty answer is stored as already answered, so due() never lists it while known()
        // still finds the reply.
        query.bindValue(QStringLiteral(":respondida"), resposta.isEmpty() ? 1 : 0);
        query.bindValue(QStringLiteral(":quando"), now.toMSecsSinceEpoch());
        ok = query.exec();
    }
    if (!ok) {
        qCWarning(lcRelay) << "reply not recorded:" << mensagem << query.lastError().text();
        m_fila.refused(query.lastError());
    }
    return ok;
}

QList<HandledReplies::Due> HandledReplies::due() const {
    QList<Due> list;
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    // rowid breaks ties between replies noted in the same millisecond, keeping insert order.
    if (!query.exec(QStringLiteral("select mensagem, conta, resposta from respostas"
                                   " where respondida = 0 order by quando, rowid")))
        return list;
    while (query.next())
        list.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return list;
}

void HandledReplies::answered(const QString& mensagem) {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    if (query.prepare(QStringLiteral("update respostas set respondida = 1 where mensagem = :mensagem"))) {
        query.bindValue(QStringLiteral(":mensagem"), mensagem);
        if (query.exec())
            return;
    }
    // The row keeps respondida 0, so the next due() lists it again.
    qCWarning(lcRelay) << "reply not marked answered:" << mensagem << query.lastError().text();
    m_fila.refused(query.lastError());
}
