/*
 * Sends an SMS batch to the provider's multiple-send path. It takes the SMS address from
 * "enderecos.ini", strips any trailing slashes, and encodes both body and answer as Windows-1252.
 * A transport failure throws.
 */
#include "notifier/channels/ZenviaSms.h"

#include "common/platform/Addresses.h"
#include "common/platform/Prompt.h"
#include "common/platform/UserError.h"
#include "common/text/AnsiCodec.h"
#include "notifier/channels/ChannelContext.h"
#include "notifier/channels/HttpsPost.h"
#include "notifier/channels/ZenviaRequests.h"

QString EnviaSMS(const ChannelContext& context, const QString& URL, const QString& Campanha,
                 const QString& Conta, const QString& Senha, const QString& Mensagem, int qtdSMS,
                 QString* falha) {
    Q_UNUSED(URL)
    Q_UNUSED(qtdSMS)
    QString host = Addresses(context.folder).sms();
    while (host.endsWith(u'/'))
        host.chop(1);
    const QByteArray body = Ansi::encode(ZenviaRequests::batchBody(Campanha, Mensagem));
    const HttpsReply reply = httpsPost(context, host + u"/services/send-sms-multiple",
                                       ZenviaRequests::headers(Conta, Senha), body);
    if (!reply.ok)
        throw UserError(reply.error);
    const QString answer = Ansi::decode(reply.body);
    // Status 400 and above is the provider's refusal. It is shown as a warning and returned as
    // empty text rather than thrown.
    if (reply.status >= 400) {
        const QString text = u"Erro ao enviar SMS: " + answer;
        context.prompt.message(Prompt::Icon::Warning, QStringLiteral("Notificacao"), text);
        if (falha)
            *falha = text;
        return {};
    }
    return answer;
}
