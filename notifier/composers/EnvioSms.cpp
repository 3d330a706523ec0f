/*
 * Runs one SMS send. It checks the message, sender and recipients, then reserves a block of
 * message ids in the settings file. It builds a single batch of message objects with the
 * placeholders filled, hands the batch to the channel, and records each message's outcome in a
 * history walk. It then tells the user and has the channel process the provider's answer, which is
 * kept in m_resposta for resposta().
 */
#include "notifier/composers/EnvioSms.h"

#include "notifier/composers/ComposerHistory.h"
#include "notifier/composers/ComposersLog.h"

#include "notifier/channels/SmsIds.h"
#include "notifier/channels/ZenviaRequests.h"

#include "common/platform/Prompt.h"
#include "common/platform/QuitRequested.h"

#include <algorithm>

EnvioSms::EnvioSms(CanalSms& canal, Prompt& prompt, std::optional<SendHistory> history)
    : m_canal(canal)
    , m_prompt(prompt)
    , m_history(std::move(history)) {}

QString EnvioSms::objetoMensagem(const QString& from, const QString& celular, const QDate& schedule,
                                 const QString& msg, qint64 id) {
    // The trailing comma lets the loop join the objects by plain concatenation.
    return ZenviaRequests::messageObject(from, celular, schedule, msg, id) + u',';
}

EnvioSms::Resultado EnvioSms::envia(const QList<Destinatario>& clientes, int quantidade,
                                    const QString& mensagem, const QString& remetente, const QString& iniPath,
                                    const QDate& hoje, const std::function<ContaSms()>& leConta) {
    const QString aviso = QStringLiteral("Aviso");
    if (mensagem.isEmpty()) {
        m_prompt.message(Prompt::Icon::Warning, aviso,
                         QStringLiteral(u"Corpo da mensagem não pode ser vazio!"));
        return Resultado::MensagemVazia;
    }
    // The account is read only after the message is known to be non-empty, and before the sender
    // is checked.
    const ContaSms conta = leConta();
    if (remetente.isEmpty()) {
        m_prompt.message(Prompt::Icon::Warning, aviso, QStringLiteral("Informe o Remetente!"));
        return Resultado::SemRemetente;
    }

    if (std::none_of(clientes.begin(), clientes.end(),
                     [](const Destinatario& c) { return !c.celular.isEmpty(); })) {
        m_prompt.message(Prompt::Icon::Warning, aviso,
                         QStringLiteral(u"Nenhum destinatário com celular: nada foi enviado."));
        return Resultado::SemDestinatario;
    }

    m_resposta.clear();
    // The ids are recorded before the batch goes out: a send that cannot record them does not go.
    const int comCelular = int(std::count_if(clientes.cbegin(), clientes.cend(),
                                             [](const Destinatario& c) { return !c.celular.isEmpty(); }));
    // One is taken off the value reserve returns, so that the increment in the loop gives the
    // first message exactly that value. Example: if reserve returns 41 for three numbers, the
    // messages get ids 41, 42 and 43.
    qint64 id = SmsIds::reserve(iniPath, comCelular) - 1;
    if (mostraPainel)
        mostraPainel(u"Enviando "_qs + QString::number(quantidade) + u" SMS. Aguarde...");

    QString lista;
    int qtd = 0;
    QList<ComposerHistory::Sms> lote;
    for (const Destinatario& cliente : clientes) {
        if (mostraPainel)
            mostraPainel(u"Enviando "_qs + QString::number(quantidade) + u" SMS. Aguarde...");
        // Customers without a number take no id and have no place in lote. The order of lote
        // therefore matches the order of objects in the batch, which smsBatch relies on.
        if (cliente.celular.isEmpty())
            continue;
        ++id;
        lista += objetoMensagem(remetente, cliente.celular, hoje,
                                Placeholders::preenche(mensagem, cliente, false), id);
        lote.append({cliente, id});
        ++qtd;
    }

    std::optional<SendHistory> history;
    if (m_history)
        history = m_history->walk();
    QString falha;
    try {
        // Accents are removed from the whole batch text before posting, and falha receives the
        // channel's reason when the batch is refused.
        m_resposta = m_canal.EnviaSMS(conta, m_canal.RemoveAcento(lista), qtd, &falha);
    } catch (const QuitRequested&) {
        throw;
    } catch (const std::exception& e) {
        // The whole batch is marked not sent with the error's text, then the exception goes on to
        // the caller.
        if (history) {
            ComposerHistory::smsBatchFailed(*history, lote, assunto, UserError::textOf(e));
            history->rethrowNamingFailure();
        }
        throw;
    }
    if (history)
        ComposerHistory::smsBatch(*history, lote, assunto, m_resposta, falha);
    qCInfo(lcComposers) << "SMS batch handed over:" << qtd << "messages, last id" << id;
    if (terminou)
        terminou();

    if (escondePainel)
        escondePainel();
    const QString enviados = QStringLiteral("SMS(s) enviado(s)!");
    // The icon depends only on whether the history was written. If it was not, a warning carries
    // the history's closing text; otherwise the plain information message is shown.
    if (history && history->failed())
        m_prompt.message(Prompt::Icon::Warning, QStringLiteral("ENVIO SMS."), history->closing(enviados));
    else
        m_prompt.message(Prompt::Icon::Information, QStringLiteral("ENVIO SMS."), enviados);
    if (mostraPainel)
        mostraPainel(QStringLiteral("Processando status dos SMS enviados. Aguarde..."));
    // Status processing runs after the user has been told, behind its own panel text.
    m_canal.RetornaStatus(m_resposta);
    if (escondePainel)
        escondePainel();
    return Resultado::Enviado;
}
