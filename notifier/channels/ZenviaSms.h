#pragma once

#include <QString>

struct ChannelContext;

// Posts the batch of message objects `Mensagem` (each followed by a comma) to the provider's
// multiple-send path at the SMS address of "enderecos.ini", with `Conta` and `Senha` as credentials,
// and returns the answer's text for the composer's answer box. An HTTP error status is reported
// ("Erro ao enviar SMS: " and the answer, also put into `falha` when given) and gives empty text; a failure
// to reach the provider throws UserError with the reason. `URL` and `qtdSMS` do not shape the request. The
// transfer runs off the UI thread; the call returns when it has ended, the event loop running meanwhile
// through the context's clock.
QString EnviaSMS(const ChannelContext& context, const QString& URL, const QString& Campanha,
                 const QString& Conta, const QString& Senha, const QString& Mensagem, int qtdSMS,
                 QString* falha = nullptr);
