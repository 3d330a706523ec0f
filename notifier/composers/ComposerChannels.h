#pragma once

#include "notifier/channels/SmtpMail.h"

#include <QString>

// Section "EMAIL" of the settings file, as the e-mail composer hands it to the channel; the
// password is already read back from its stored form.
struct ContaEmail {
    QString email;
    QString senha;
    QString autenticacao;
    QString smtp;
    QString protocoloSsl;
    QString remetente;
    QString porta;
    QString conexaoSegura;
};

// Section "SMS" as the SMS composer uses it, each value trimmed, the password read back.
struct ContaSms {
    QString senha;
    QString url;
    QString conta;
    QString campanha;
};

// The e-mail channel as the composer sees it: one message per call, on its own connection. The
// channel reports its own connection and sending failures to the user (Falhou), and puts the text
// it showed into `motivo`; an error it throws (a setting that is not a number) stops the composer's
// walk. SemConexao means the machine has no Internet connection and nothing was tried.
class CanalEmail {
public:
    virtual ~CanalEmail() = default;
    virtual ResultadoEmail EnviaEMail(const ContaEmail& conta, const QString& corpo,
                                      const QString& destinatario, const QString& assunto,
                                      const QString& nome, QString* motivo) = 0;
};

// The SMS channel as the composer sees it.
class CanalSms {
public:
    virtual ~CanalSms() = default;
    // The text in plain ASCII, accents dropped, as the provider takes it.
    virtual QString RemoveAcento(const QString& texto) = 0;
    // Posts the batch of `qtdSMS` message objects (`mensagem` ends with a comma) and returns the
    // provider's answer; an HTTP error answer is reported to the user, its text put into `falha`,
    // and gives empty text. Other failures throw.
    virtual QString EnviaSMS(const ContaSms& conta, const QString& mensagem, int qtdSMS, QString* falha) = 0;
    // Shows the count of messages per status of `resposta`, or why it cannot be read.
    virtual void RetornaStatus(const QString& resposta) = 0;
};
