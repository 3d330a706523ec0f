#pragma once

#include <QString>

struct ChannelContext;

// Sends the HTML letter `Corpo` to `Email_Destinatario` through the sender's own SMTP account, on a
// connection of its own. False, with nothing tried, when the machine is offline; true otherwise,
// also when connecting or sending failed (the user was told). `Autentica`, `Auth_SSL`, `Porta_smtp`
// and `ConexaoSegura` are decimal numbers; one that is not throws UserError. `Nome` is not used.
// The transfer runs off the UI thread; the call returns when it has ended, the event loop running
// meanwhile through the context's clock.
bool EnviaEMail(const ChannelContext& context, const QString& ContaRem, const QString& SenhaEmail,
                const QString& Autentica, const QString& Smtp, const QString& Auth_SSL,
                const QString& Nome_exibe, const QString& Porta_smtp, const QString& ConexaoSegura,
                const QString& Corpo, const QString& Email_Destinatario, const QString& Assunto,
                const QString& Nome);
