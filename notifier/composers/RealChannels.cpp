/*
 * Forwards the composers' e-mail and SMS channel calls to the global sending routines, handing
 * each its ChannelContext and the account's fields. For SMS status, the reply is summarised and
 * shown through the context's prompt.
 */
#include "notifier/composers/RealChannels.h"

#include "notifier/channels/SmsStatus.h"
#include "notifier/channels/SmtpMail.h"
#include "notifier/channels/ZenviaSms.h"

#include "common/platform/Prompt.h"

ResultadoEmail SmtpCanalEmail::EnviaEMail(const ContaEmail& conta, const QString& corpo,
                                          const QString& destinatario, const QString& assunto,
                                          const QString& nome, QString* motivo) {
    // `motivo` is passed through unchanged for the routine to fill.
    return ::EnviaEMail(m_context, conta.email, conta.senha, conta.autenticacao, conta.smtp,
                        conta.protocoloSsl, conta.remetente, conta.porta, conta.conexaoSegura, corpo,
                        destinatario, assunto, nome, motivo);
}

QString ZenviaCanalSms::RemoveAcento(const QString& texto) {
    return ::RemoveAcento(texto);
}

QString ZenviaCanalSms::EnviaSMS(const ContaSms& conta, const QString& mensagem, int qtdSMS, QString* falha) {
    return ::EnviaSMS(m_context, conta.url, conta.campanha, conta.conta, conta.senha, mensagem, qtdSMS,
                      falha);
}

void ZenviaCanalSms::RetornaStatus(const QString& resposta) {
    const ResumoStatus resumo = ::RetornaStatus(resposta);
    // A good status shows as information and any other as a warning, both with the summary's text.
    if (resumo.ok)
        m_context.prompt.message(Prompt::Icon::Information, QStringLiteral("SMS Enviado"), resumo.texto);
    else
        m_context.prompt.message(Prompt::Icon::Warning, QStringLiteral("ENVIO SMS."), resumo.texto);
}
