#pragma once

#include "notifier/composers/ComposerChannels.h"
#include "notifier/composers/Placeholders.h"
#include "notifier/core/SendHistory.h"

#include <QDate>
#include <QList>

#include <functional>
#include <optional>

class Prompt;

// "Enviar SMS": one batch with a message object per ticked customer, the running message number
// "IDSMS" carried on in the settings file, and the provider's answer summarised per status.
class EnvioSms {
public:
    enum class Resultado { Enviado, MensagemVazia, SemRemetente, SemDestinatario };

    // With `history`, every message of a batch goes into it with the provider's status for it.
    EnvioSms(CanalSms& canal, Prompt& prompt, std::optional<SendHistory> history = std::nullopt);

    // The progress panel: shown with a text (letting the window repaint), hidden.
    std::function<void(const QString&)> mostraPainel;
    std::function<void()> escondePainel;
    // The batch has been handed over and "IDSMS" written: what follows only tells the user.
    std::function<void()> terminou;
    // What the history calls the message: the name of the model it came from.
    QString assunto;

    // Sends `mensagem` from `remetente` to the customers of `clientes` with a mobile number;
    // `quantidade` is the birthday list's count of valid numbers. `iniPath` holds the account and
    // "IDSMS"; `leConta` reads the account when the message is not empty. Without any customer
    // with a number nothing is posted and the user is told. The ids are reserved in "IDSMS" before
    // the batch is posted. Throws UserError when "IDSMS" is not a number or cannot be written
    // (nothing is posted then), and whatever the channel throws.
    Resultado envia(const QList<Destinatario>& clientes, int quantidade, const QString& mensagem,
                    const QString& remetente, const QString& iniPath, const QDate& hoje,
                    const std::function<ContaSms()>& leConta);

    // The provider's answer of the last batch (the hidden answer box).
    const QString& resposta() const { return m_resposta; }

    // One message object of the batch, to "55" + `celular`, followed by the comma that joins it to
    // the next.
    static QString objetoMensagem(const QString& from, const QString& celular, const QDate& schedule,
                                  const QString& msg, qint64 id);

private:
    CanalSms& m_canal;
    Prompt& m_prompt;
    std::optional<SendHistory> m_history;
    QString m_resposta;
};
