/*
 * Runs the settings dialog's two account tests and reports through the context's prompt. The
 * e-mail test builds an SMTP account and a message from the dialog values, adds a PDF when one
 * exists and is readable, sends it with SmtpSend, and maps the outcome stage to one of three
 * boxes. The SMS test reserves a message id in confNotificacao.ini, posts a request built by
 * ZenviaRequests through httpsPost, and shows either the body of an HTTP error answer or the text
 * for the answer's detail code.
 */
#include "notifier/channels/ConnectionTests.h"

#include "common/platform/Clock.h"
#include "common/platform/Prompt.h"
#include "common/platform/UserError.h"
#include "common/text/AnsiCodec.h"
#include "notifier/channels/ChannelContext.h"
#include "notifier/channels/Conversions.h"
#include "notifier/channels/HttpsPost.h"
#include "notifier/channels/SmsIds.h"
#include "notifier/channels/SmsStatus.h"
#include "notifier/channels/SmtpSend.h"
#include "notifier/channels/ZenviaRequests.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A PDF beside a test message is a small document; anything near this size is not one.
constexpr qint64 kMaxAttachment = 25LL * 1024 * 1024;

} // namespace

void testaConexaoEmail(const ChannelContext& context, const EmailTestValues& values) {
    // StrToInt throws UserError for a port that is not a number, so the test ends before any
    // connection is tried.
    const int porta = StrToInt(values.porta);
    const SmtpSend::Account account = SmtpSend::account(context, values.smtp, porta, values.conexaoSegura,
                                                        values.autenticacao, values.email, values.senha);
    SmtpSend::Message message;
    message.fromName = values.remetente;
    message.fromAddress = values.email;
    message.replyTo = values.email;
    message.to = values.emailRetorno;
    message.subject = QStringLiteral(u"Teste de Conexão");
    message.parts.append({Ansi::encode(u"Mensagem de teste de conexão recebida com sucesso!\r\n"),
                          "text/plain; charset=iso-8859-1",
                          "quoted-printable",
                          {},
                          {}});
    // Only a path naming a regular file is attached. A missing file sends the test without an
    // attachment, while an unreadable or oversized file ends the test with an error box and
    // nothing is sent.
    if (QFileInfo(values.anexo).isFile()) {
        QFile file(values.anexo);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxAttachment) {
            context.prompt.message(Prompt::Icon::Error, QStringLiteral("ERRO!"),
                                   u"Erro ao enviar a mensagem: " + values.anexo + u": " +
                                       file.errorString());
            return;
        }
        message.parts.append(
            {file.readAll(), "application/pdf", "base64", QFileInfo(values.anexo).fileName().toUtf8(), {}});
    }

    const SmtpSend::Outcome outcome = SmtpSend::send(context, account, message);
    // Each Stage value has its own box; Connecting covers both a failed connection and a refused
    // login.
    switch (outcome.stage) {
    case SmtpSend::Outcome::Stage::Connecting:
        context.prompt.message(Prompt::Icon::Warning, QStringLiteral(u"Erro Autenticação"),
                               u"Erro na conexão ou autenticação: " + outcome.reason);
        break;
    case SmtpSend::Outcome::Stage::Sending:
        context.prompt.message(Prompt::Icon::Error, QStringLiteral("ERRO!"),
                               u"Erro ao enviar a mensagem: " + outcome.reason);
        break;
    case SmtpSend::Outcome::Stage::Sent:
        context.prompt.message(Prompt::Icon::Information, QStringLiteral("SMS Enviado!"),
                               QStringLiteral("Mensagem enviada com sucesso!"));
        break;
    }
}

void testaEnvioSMS(const ChannelContext& context, const SmsTestValues& values) {
    const QString settings = context.folder + QStringLiteral("confNotificacao.ini");
    // The id is reserved and written back before the post, because it goes into the request body;
    // a post that then fails has still used up that id.
    const qint64 id = SmsIds::reserve(settings, 1);

    const QByteArray body =
        Ansi::encode(ZenviaRequests::testBody(values.celular, values.campanha, id, context.clock.today()));
    const HttpsReply reply =
        httpsPost(context, values.url.trimmed(),
                  ZenviaRequests::headers(values.conta.trimmed(), values.senha.trimmed()), body);
    // When no answer arrived at all (bad address, network library failure, time-out), the error is
    // thrown as UserError instead of shown in a box.
    if (!reply.ok)
        throw UserError(reply.error);
    const QString answer = Ansi::decode(reply.body);
    // For a status of 400 or more, the provider's raw body is shown as a warning and no detail
    // code is read.
    if (reply.status >= 400) {
        context.prompt.message(Prompt::Icon::Warning, QStringLiteral("Notificacao"), answer);
        return;
    }
    // A detailCode that is not an integer throws UserError from StrToInt; otherwise RetornoZenvia
    // turns the code into the status text shown.
    const int code = StrToInt(getCamposJsonString(answer, QStringLiteral("detailCode")));
    context.prompt.message(Prompt::Icon::Information, QStringLiteral(u"Informação"), RetornoZenvia(code));
}
