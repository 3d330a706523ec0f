/*
 * Builds the history lines for the composers' sends: one record per e-mail tried and one per SMS
 * of a batch, each marked sent or not sent with a reason. For a batch, the provider's answer is
 * split into detail codes, and each code is matched to a message by its position. A batch that was
 * refused, could not be read or was never posted gives every message the same reason.
 */
#include "notifier/composers/ComposerHistory.h"

#include "notifier/channels/MailText.h"
#include "notifier/channels/SmsStatus.h"
#include "notifier/core/SendHistory.h"

#include "common/history/PhoneForms.h"
#include "common/platform/UserError.h"

namespace ComposerHistory {

namespace {

History::Record smsRecord(const Sms& sms, const QString& assunto) {
    History::Record record;
    record.canal = History::canalSms;
    // The number as it went in the batch's "to".
    record.destino = PhoneForms::digitsOf(QString(u"55" + sms.cliente.celular));
    record.cliente = sms.cliente.nome;
    record.assunto = assunto;
    record.id = QString::number(sms.id);
    return record;
}

// An empty code means the answer had no entry for this message. A numeric code is turned into the
// provider's text, and the raw code is quoted when that text is empty or the code is not a number.
QString statusText(const QString& detailCode) {
    if (detailCode.isEmpty())
        return QStringLiteral(u"o provedor não deu a situação desta mensagem");
    bool number = false;
    const int code = detailCode.toInt(&number);
    const QString text = number ? RetornoZenvia(code) : QString();
    return text.isEmpty() ? QStringLiteral(u"código %1 do provedor").arg(detailCode) : text;
}

} // namespace

void email(SendHistory& history, const Destinatario& cliente, const QString& assunto, bool enviado,
           const QString& motivo) {
    History::Record record;
    record.canal = History::canalEmail;
    record.evento = enviado ? History::eventoEnviado : History::eventoNaoEnviado;
    record.destino = MailText::addressOf(cliente.email);
    record.cliente = cliente.nome;
    record.assunto = assunto;
    if (!enviado)
        record.motivo = motivo;
    history.record(record);
}

bool smsTaken(const QString& detailCode) {
    bool number = false;
    const int code = detailCode.toInt(&number);
    // Sent, queued, handed to the carrier, carrier's receipt missing, received by the phone.
    return number && (code == 0 || code == 100 || code == 110 || code == 111 || code == 120);
}

void smsBatch(SendHistory& history, const QList<Sms>& lote, const QString& assunto, const QString& resposta,
              const QString& falha) {
    if (!falha.isEmpty()) {
        smsBatchFailed(history, lote, assunto, falha);
        return;
    }
    QStringList codes;
    try {
        // A reply that cannot be parsed does not escape. Every message of the batch is recorded as
        // not sent, with the parse error as the reason.
        codes = detailCodesByMessage(resposta);
    } catch (const UserError& e) {
        smsBatchFailed(history, lote, assunto,
                       QStringLiteral(u"a resposta do provedor não pôde ser lida: ") + e.text());
        return;
    }
    for (qsizetype i = 0; i < lote.size(); ++i) {
        History::Record record = smsRecord(lote[i], assunto);
        // value(i) gives an empty string when the answer holds fewer codes than the batch has
        // messages. Those messages are recorded as not sent, with the empty-code text.
        const QString code = codes.value(i);
        if (smsTaken(code)) {
            record.evento = History::eventoEnviado;
        } else {
            record.evento = History::eventoNaoEnviado;
            record.motivo = statusText(code);
        }
        history.record(record);
    }
}

void smsBatchFailed(SendHistory& history, const QList<Sms>& lote, const QString& assunto,
                    const QString& motivo) {
    for (const Sms& sms : lote) {
        History::Record record = smsRecord(sms, assunto);
        record.evento = History::eventoNaoEnviado;
        record.motivo = motivo;
        history.record(record);
    }
}

} // namespace ComposerHistory
