#pragma once

#include <QString>

struct ChannelContext;

// The two account tests of the settings dialog, with the values as its controls hold them.

struct EmailTestValues {
    QString email;         // "Email de Envio": sender and login name
    QString remetente;     // "Nome do Remetente"
    QString smtp;          // "Servidor SMTP"
    QString porta;         // "Porta", decimal
    QString senha;         // "Senha", in clear
    int conexaoSegura = 0; // "Utilizar conexão segura SSL/TLS": 0 = "Sim"
    int protocoloSSL = 0;  // e-mail "Protocolo SSL " index
    int autenticacao = 0;  // "Autenticação ": 0 = "Sim"
    QString emailRetorno;  // "Retorno de Email ": the test's recipient
    // Attached when it exists.
    QString anexo = QStringLiteral("/Anexo.pdf");
};

// Sends "Teste de Conexão" by the letters' connection rules and tells the user how it went:
// "Erro Autenticação" (warning) when connecting or logging in fails, "ERRO!" (error) when sending
// fails, "SMS Enviado!" (information) when the message went out. A port that is not a number throws
// UserError. Saving the settings first is the dialog's part.
void testaConexaoEmail(const ChannelContext& context, const EmailTestValues& values);

struct SmsTestValues {
    QString url;          // "URL": the provider's single-send address
    QString conta;        // "Conta"
    QString senha;        // "Senha", in clear
    QString campanha;     // "Campanha/Agregado"
    QString celular;      // "Celular para retorno do SMS" exactly as the masked box shows it
    int protocoloSSL = 0; // SMS "Protocolo SSL " index; every entry negotiates TLS 1.2 or newer
};

// Sends the single test SMS: raises "IDSMS" of confNotificacao.ini (in the context's folder) by one
// and writes it back first, posts the test to `values.url` and shows the status text of the
// answer's detail code (information), or the body of an HTTP error answer. An "IDSMS" or a detail
// code that is not a number, and a provider that cannot be reached, throw UserError.
void testaEnvioSMS(const ChannelContext& context, const SmsTestValues& values);
