/*
 * Binds the composers' abstract CanalEmail and CanalSms to the real sending routines. Each channel
 * holds its own ChannelContext, moved in at construction, and uses it on every call.
 */
#pragma once

#include "notifier/channels/ChannelContext.h"
#include "notifier/composers/ComposerChannels.h"

// The composers' channels over the real SMTP and SMS routines.
class SmtpCanalEmail final : public CanalEmail {
public:
    // The context is taken by value and moved, so a caller can pass a temporary without a second
    // copy.
    explicit SmtpCanalEmail(ChannelContext context)
        : m_context(std::move(context)) {}
    ResultadoEmail EnviaEMail(const ContaEmail& conta, const QString& corpo, const QString& destinatario,
                              const QString& assunto, const QString& nome, QString* motivo) override;

private:
    ChannelContext m_context;
};

class ZenviaCanalSms final : public CanalSms {
public:
    explicit ZenviaCanalSms(ChannelContext context)
        : m_context(std::move(context)) {}
    QString RemoveAcento(const QString& texto) override;
    QString EnviaSMS(const ContaSms& conta, const QString& mensagem, int qtdSMS, QString* falha) override;
    void RetornaStatus(const QString& resposta) override;

private:
    ChannelContext m_context;
};
