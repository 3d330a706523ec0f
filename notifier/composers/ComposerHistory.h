#pragma once

#include "notifier/composers/Placeholders.h"

#include <QList>
#include <QString>

class SendHistory;

// The lines the composers' walks write to the history: one per e-mail, one per SMS of a batch.
namespace ComposerHistory {

// An e-mail the server took (`motivo` empty) or did not take (`motivo`: why).
void email(SendHistory& history, const Destinatario& cliente, const QString& assunto, bool enviado,
           const QString& motivo);

// One SMS of a batch as it was handed to the provider.
struct Sms {
    Destinatario cliente;
    qint64 id = 0;
};

// Whether a detail code of the provider's answer means that the provider took the message.
bool smsTaken(const QString& detailCode);

// Every SMS of a batch with its own outcome: the provider's status for it, read from `resposta`
// by its place in the batch. `falha` is why the batch itself was refused (empty when it was not):
// every message is then not sent, for that reason.
void smsBatch(SendHistory& history, const QList<Sms>& lote, const QString& assunto, const QString& resposta,
              const QString& falha);

// Every SMS of a batch that could not be posted at all, for `motivo`.
void smsBatchFailed(SendHistory& history, const QList<Sms>& lote, const QString& assunto,
                    const QString& motivo);

} // namespace ComposerHistory
