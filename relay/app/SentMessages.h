#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class FilaProcesso;

// Every message the page took, kept in the table "mensagens" beside the queue (the queue's own
// table keeps its layout) so that its delivery reports can be followed, also after a restart: the
// id the page gave it (or, until a report names it, the contact and body the report will carry),
// where it came from (the hand-off file, or the queue row of an attachment), whom a document is
// addressed to, and the highest acknowledgement seen.
class SentMessages {
public:
    explicit SentMessages(FilaProcesso& fila)
        : m_fila(fila) {}

    bool createTable();

    struct Message {
        qint64 seq = 0;
        QString id;      // the message id; empty until the page or a report names it
        QString contato; // the WhatsApp id the message went to
        QString numero;  // the number's digits with the country code
        QString corpo;   // the body as the page keeps it (a text, or a file's name), see bodyOf
        QString arquivo; // the hand-off file's name
        qint64 fila = 0; // the queue row of an attachment, 0 for a text
        QString assunto;
        QString estacao;
        QString usuario;
        QDateTime tomada;         // when the page took it
        int status = 0;           // 0 taken; -1 failed, 1 server, 2 delivered, 3 read, 4 played
        bool naoEntregue = false; // reported as not delivered in time
    };

    // Records a message the page took; false when the database refused it.
    bool record(Message& message);

    std::optional<Message> byId(const QString& id) const;
    // The oldest message without an id sent to `contactDigits` whose body is `corpo` (as bodyOf
    // gives it).
    std::optional<Message> byContent(const QString& contactDigits, const QString& corpo) const;

    void setId(qint64 seq, const QString& id);
    void setStatus(qint64 seq, int status);
    void setNotDelivered(qint64 seq);
    // Messages not delivered (status below 2), not yet reported as such, taken at or before `before`.
    QList<Message> undeliveredSince(const QDateTime& before) const;
    // Messages still waiting for their delivery.
    int openCount() const;
    // Forgets messages taken before `before`.
    void removeOlderThan(const QDateTime& before);

    // A body in the form both the relay and the page's reports can be compared in: the page keeps a
    // text with its line breaks as LF (or "<br>"), without surrounding blanks.
    static QString bodyOf(const QString& text);
    // The digits of the number a contact names: an id ("5511...@c.us") or a message id that starts
    // with one ("true_5511...@c.us_3EB0...").
    static QString contactDigits(const QString& contact);

private:
    FilaProcesso& m_fila;
};
