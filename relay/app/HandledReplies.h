#pragma once

#include "relay/app/FilaProcesso.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The customers' replies that the relay has acted on, kept in the table "respostas" beside the
// queue, so that a reply the page still reports as unread (the relay never marks it read) is acted
// on and answered once, across restarts too. A reply stays due until the page takes its answer.
class HandledReplies {
public:
    explicit HandledReplies(FilaProcesso& fila)
        : m_fila(fila) {}

    // Creates the table when it is missing.
    bool createTable();

    // Whether the reply with the message id `mensagem` was acted on.
    bool known(const QString& mensagem) const;

    // Notes the reply `mensagem` from the account `conta` as acted on at `now`, with the answer it
    // is due (empty: none). False when the database did not take it.
    bool note(const QString& mensagem, const QString& conta, const QString& resposta, const QDateTime& now);

    struct Due {
        QString mensagem;
        QString conta;
        QString resposta;
    };
    // The answers not yet taken by the page, oldest first.
    QList<Due> due() const;
    // The answer to `mensagem` went (or will never go): it is no longer due.
    void answered(const QString& mensagem);

private:
    FilaProcesso& m_fila;
};
