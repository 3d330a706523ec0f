/*
 * Stores and looks up messages the page took, in the mensagens table on the queue's database
 * connection. record() inserts a message and hands back its seq. Later reports find the message by
 * byId or, while it has no id, by byContent, which relies on bodyOf and contactDigits for the
 * match. The setters then update it by seq. undeliveredSince and openCount see only rows with
 * status below 2 that are not yet marked naoentregue, and removeOlderThan prunes rows by tomada.
 */
#include "relay/app/SentMessages.h"

#include "common/history/PhoneForms.h"
#include "relay/app/FilaProcesso.h"
#include "relay/app/RelayLog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// messageOf reads this column list by position, so the list and messageOf must change together.
const QString columns = QStringLiteral(
    "seq, id, contato, numero, corpo, arquivo, fila, assunto, estacao, usuario, tomada, status, naoentregue");

SentMessages::Message messageOf(const QSqlQuery& query) {
    SentMessages::Message m;
    m.seq = query.value(0).toLongLong();
    m.id = query.value(1).toString();
    m.contato = query.value(2).toString();
    m.numero = query.value(3).toString();
    m.corpo = query.value(4).toString();
    m.arquivo = query.value(5).toString();
    m.fila = query.value(6).toLongLong();
    m.assunto = query.value(7).toString();
    m.estacao = query.value(8).toString();
    m.usuario = query.value(9).toString();
    m.tomada = QDateTime::fromMSecsSinceEpoch(query.value(10).toLongLong());
    m.status = query.value(11).toInt();
    m.naoEntregue = query.value(12).toInt() != 0;
    return m;
}

} // namespace

bool SentMessages::createTable() {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    bool ok = query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS mensagens ("
                                        " seq integer NOT NULL PRIMARY KEY AUTOINCREMENT,"
                                        " id text, contato text NOT NULL, numero text NOT NULL,"
                                        " corpo text NOT NULL, arquivo text, fila integer NOT NULL DEFAULT 0,"
                                        " assunto text, estacao text, usuario text,"
                                        " tomada integer NOT NULL, status integer NOT NULL DEFAULT 0,"
                                        " naoentregue integer NOT NULL DEFAULT 0)"));
    // Each statement runs only if the previous one succeeded, so lastError below belongs to the
    // statement that failed.
    ok = ok && query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS mensagens_id ON mensagens (id)"));
    // This index covers the status filter with the tomada bound that undeliveredSince uses.
    ok = ok && query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS mensagens_abertas"
                                         " ON mensagens (status, tomada)"));
    if (!ok)
        qCWarning(lcRelay) << "sent messages table not created:" << query.lastError().text();
    return ok;
}

bool SentMessages::record(Message& message) {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    // naoentregue is not bound and takes the column default 0.
    bool ok = query.prepare(QStringLiteral(
        "INSERT INTO mensagens (id, contato, numero, corpo, arquivo, fila, assunto, estacao, usuario, tomada,"
        " status) VALUES (:id, :contato, :numero, :corpo, :arquivo, :fila, :assunto, :estacao, :usuario,"
        " :tomada, :status)"));
    if (ok) {
        // An empty id is stored as NULL, which is what byContent finds with "id is null"; an empty
        // string would not match it.
        query.bindValue(QStringLiteral(":id"), message.id.isEmpty() ? QVariant() : QVariant(message.id));
        query.bindValue(QStringLiteral(":contato"), message.contato);
        query.bindValue(QStringLiteral(":numero"), message.numero);
        query.bindValue(QStringLiteral(":corpo"), message.corpo);
        query.bindValue(QStringLiteral(":arquivo"), message.arquivo);
        query.bindValue(QStringLiteral(":fila"), message.fila);
        query.bindValue(QStringLiteral(":assunto"), message.assunto);
        query.bindValue(QStringLiteral(":estacao"), message.estacao);
        query.bindValue(QStringLiteral(":usuario"), message.usuario);
        query.bindValue(QStringLiteral(":tomada"), message.tomada.toMSecsSinceEpoch());
        query.bindValue(QStringLiteral(":status"), message.status);
        ok = query.exec();
    }
    if (!ok) {
        qCWarning(lcRelay) << "sent message not recorded:" << message.contato << query.lastError().text();
        m_fila.refused(query.lastError());
        return false;
    }
    // The seq is written back into the caller's message, so that later setId or setStatus calls
    // can address the row.
    message.seq = query.lastInsertId().toLongLong();
    return true;
}

std::optional<SentMessages::Message> SentMessages::byId(const QString& id) const {
    if (id.isEmpty())
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    // When several rows share one id, the earliest by seq is returned.
    if (!query.prepare(u"select " + columns + u" from mensagens where id = :id order by seq limit 1"))
        return std::nullopt;
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return messageOf(query);
}

std::optional<SentMessages::Message> SentMessages::byContent(const QString& contactDigits,
                                                             const QString& corpo) const {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    // The body is matched in SQL but the contact in code, because contato holds the full id and
    // only its digits are compared. Rows are walked oldest first, and the first matching contact
    // wins.
    if (!query.prepare(u"select " + columns +
                       u" from mensagens where id is null and corpo = :corpo order by seq"))
        return std::nullopt;
    query.bindValue(QStringLiteral(":corpo"), corpo);
    if (!query.exec())
        return std::nullopt;
    while (query.next()) {
        Message m = messageOf(query);
        if (SentMessages::contactDigits(m.contato) == contactDigits)
            return m;
    }
    return std::nullopt;
}

namespace {

// A statement without :valor is passed an invalid QVariant and nothing is bound to it. Failures
// here are only logged and are not passed to the queue.
void update(const FilaProcesso& fila, const QString& statement, qint64 seq, const QVariant& value) {
    QSqlQuery query(QSqlDatabase::database(fila.connection(), false));
    bool ok = query.prepare(statement);
    if (ok) {
        query.bindValue(QStringLiteral(":seq"), seq);
        if (value.isValid())
            query.bindValue(QStringLiteral(":valor"), value);
        ok = query.exec();
    }
    if (!ok)
        qCWarning(lcRelay) << "sent message" << seq << "not updated:" << query.lastError().text();
}

} // namespace

void SentMessages::setId(qint64 seq, const QString& id) {
    update(m_fila, QStringLiteral("update mensagens set id = :valor where seq = :seq"), seq, id);
}

void SentMessages::setStatus(qint64 seq, int status) {
    update(m_fila, QStringLiteral("update mensagens set status = :valor where seq = :seq"), seq, status);
}

void SentMessages::setNotDelivered(qint64 seq) {
    update(m_fila, QStringLiteral("update mensagens set naoentregue = 1 where seq = :seq"), seq, {});
}

QList<SentMessages::Message> SentMessages::undeliveredSince(const QDateTime& before) const {
    QList<Message> found;
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    // Example: statuses -1, 0 and 1 all count as undelivered; 2 and above do not.
    if (!query.prepare(
            u"select " + columns +
            u" from mensagens where status < 2 and naoentregue = 0 and tomada <= :antes order by seq"))
        return found;
    query.bindValue(QStringLiteral(":antes"), before.toMSecsSinceEpoch());
    if (!query.exec())
        return found;
    while (query.next())
        found.append(messageOf(query));
    return found;
}

int SentMessages::openCount() const {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    if (!query.exec(QStringLiteral("select count(*) from mensagens where status < 2 and naoentregue = 0")))
        return 0;
    return query.next() ? query.value(0).toInt() : 0;
}

void SentMessages::removeOlderThan(const QDateTime& before) {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    if (query.prepare(QStringLiteral("delete from mensagens where tomada < :antes"))) {
        query.bindValue(QStringLiteral(":antes"), before.toMSecsSinceEpoch());
        // A failed delete is ignored, and the rows stay until a later call removes them.
        query.exec();
    }
}

// Example: "Oi\r\n<br>tchau  " becomes "Oi\r\n\ntchau  ", then "Oi\n\ntchau  ", then
// "Oi\n\ntchau".
QString SentMessages::bodyOf(const QString& text) {
    QString body = text;
    body.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    body.remove(u'\r');
    return body.trimmed();
}

QString SentMessages::contactDigits(const QString& contact) {
    QStringView user(contact);
    const qsizetype at = user.indexOf(u'@');
    if (at >= 0)
        user = user.first(at);
    const qsizetype underscore = user.indexOf(u'_');
    if (underscore >= 0)
        user = user.sliced(underscore + 1);
    return PhoneForms::digitsOf(user);
}
