#pragma once

#include <QDateTime>
#include <QString>

// What became of a message, from the lines of every writer that speak of it. A state never goes
// down: a read message stays read whatever line comes after.
enum class Situacao : quint8 {
    AguardandoEnvio, // a notifier handed the letter to the relay, which has not taken it yet
    Enviado,
    NaoEnviado,
    PediuParaNaoReceber,
    SemWhatsApp,
    NaoEntregue,
    Entregue,
    Lido,
    VoltouAReceber, // the customer asked for messages again
};

// One row of the history: one message (a letter, a document, an e-mail, an SMS) with its latest
// state, or a customer's request to stop or to come back.
struct SentMessage {
    quint32 key = 0;  // stable while the history is open
    QDateTime quando; // when it was handed over or sent: its earliest line
    QString canal;    // History::canal*
    QString cliente;
    QString destino; // digits or an e-mail address
    QString assunto;
    QString estacao;
    QString usuario;
    QString arquivo; // the hand-off file
    QString id;      // the message id
    Situacao situacao = Situacao::AguardandoEnvio;
    QDateTime situacaoQuando; // when it reached that state
    QString motivo;

    bool isProblem() const;
    // "Enviado", "Entregue às hh:mm", "Lido às hh:mm", "Não enviado: <motivo>", "Não entregue",
    // "Sem WhatsApp", "Pediu para não receber".
    QString situacaoText() const;
    QString canalText() const;          // "WhatsApp", "E-mail", "SMS"
    QString destinoText() const;        // a Brazilian number as "(11) 98765-4321"
    QString dataHoraText() const;       // "14/12/2026 13:20"
    QString estacaoUsuarioText() const; // "CAIXA1/ana"
};

// A phone number's digits as people write them: "(11) 98765-4321" for a Brazilian number with or
// without 55, the digits as they are otherwise.
QString phoneText(const QString& digits);
