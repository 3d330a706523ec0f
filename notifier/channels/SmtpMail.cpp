/*
 * Sends one HTML letter through SMTP, turning the letter's picture into an inline attachment when
 * it is a local file. letterPicture classifies the src of the first IMG element, and
 * pictureProblem checks and reads a picture file. EnviaEMail builds the SmtpSend account and
 * message from the decimal settings, hands them to SmtpSend::send and maps the outcome. Whenever
 * the send fails, it warns the user through the context's prompt.
 */
#include "notifier/channels/SmtpMail.h"

#include "common/platform/Connectivity.h"
#include "common/platform/Prompt.h"
#include "notifier/channels/ChannelContext.h"
#include "notifier/channels/Conversions.h"
#include "notifier/channels/MailText.h"
#include "notifier/channels/SmtpSend.h"
#include "notifier/channels/UniqueId.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// Pictures of a letter are photos and logos; anything near this size is not one.
constexpr qint64 kMaxPicture = 25LL * 1024 * 1024;

void warn(const ChannelContext& context, const QString& text) {
    context.prompt.message(Prompt::Icon::Warning, QStringLiteral(u"ATENÇÃO"), text);
}

} // namespace

// The order of the tests matters. An https address stays a link, a file: URL counts only when it
// names a local file, and a bare absolute path is taken as is. Anything else, such as http or a
// relative path, is refused.
LetterPicture letterPicture(const QString& corpo) {
    LetterPicture picture;
    picture.source = MailText::imagePath(corpo);
    if (picture.source.isEmpty())
        return picture;
    const QUrl url(picture.source);
    if (picture.source.startsWith(u"https://", Qt::CaseInsensitive)) {
        picture.kind = LetterPicture::Kind::Link;
    } else if (picture.source.startsWith(u"file:", Qt::CaseInsensitive) && url.isLocalFile()) {
        picture.kind = LetterPicture::Kind::File;
        picture.file = url.toLocalFile();
    } else if (QDir::isAbsolutePath(picture.source)) {
        picture.kind = LetterPicture::Kind::File;
        picture.file = picture.source;
    } else {
        picture.kind = LetterPicture::Kind::Refused;
    }
    return picture;
}

// Each check fails with its own reason, in order: missing, not a file, unreadable, too large, not
// a JPEG. The size check comes before the read, so a file over 25 MB is never loaded.
QString pictureProblem(const QString& file, QByteArray* data) {
    const QFileInfo info(file);
    if (!info.exists())
        return QStringLiteral(u"arquivo não encontrado");
    if (!info.isFile())
        return QStringLiteral(u"não é um arquivo");
    QFile picture(file);
    if (!picture.open(QIODevice::ReadOnly))
        return QStringLiteral(u"não foi possível ler o arquivo (%1)").arg(picture.errorString());
    if (picture.size() > kMaxPicture)
        return QStringLiteral(u"arquivo grande demais");
    // Every JPEG starts with the start-of-image marker followed by another marker.
    if (!picture.peek(3).startsWith("\xFF\xD8\xFF"))
        return QStringLiteral(u"não é uma imagem JPEG");
    if (data) {
        *data = picture.readAll();
        // A short read is caught by comparing the bytes read with the file size.
        if (data->size() != picture.size())
            return QStringLiteral(u"não foi possível ler o arquivo (%1)").arg(picture.errorString());
    }
    return QString();
}

ResultadoEmail EnviaEMail(const ChannelContext& context, const QString& ContaRem, const QString& SenhaEmail,
                          const QString& Autentica, const QString& Smtp, const QString& Auth_SSL,
                          const QString& Nome_exibe, const QString& Porta_smtp, const QString& ConexaoSegura,
                          const QString& Corpo, const QString& Email_Destinatario, const QString& Assunto,
                          const QString& Nome, QString* motivo) {
    Q_UNUSED(Nome)
    const auto falhou = [&](const QString& text) {
        warn(context, text);
        if (motivo)
            *motivo = text;
        return ResultadoEmail::Falhou;
    };
    const LetterPicture image = letterPicture(Corpo);
    // The context's own connectivity test is used when it has one. An offline machine returns
    // before any setting is converted, so a refused or faulty picture goes unreported then.
    if (!(context.isConnected ? context.isConnected() : IsConnected()))
        return ResultadoEmail::SemConexao;

    const int conexaoSegura = StrToInt(ConexaoSegura);
    // Every protocol entry negotiates TLS 1.2 or newer; the number is still read as it always was.
    (void)StrToInt(Auth_SSL);
    const int autentica = StrToInt(Autentica);
    const int porta = StrToInt(Porta_smtp);
    const SmtpSend::Account account =
        SmtpSend::account(context, Smtp, porta, conexaoSegura, autentica, ContaRem, SenhaEmail);

    const QString id = CreateUniqueID(true, context.clock);
    SmtpSend::Message message;
    message.fromName = Nome_exibe;
    message.fromAddress = ContaRem;
    message.replyTo = ContaRem;
    message.to = Email_Destinatario;
    message.subject = Assunto;

    QString html = Corpo;
    const bool attach = image.kind == LetterPicture::Kind::File;
    // Every occurrence of the src text in the HTML is replaced, not only the attribute; the cid
    // reference carries the same id as the picture part's content-ID below.
    if (attach)
        html.replace(image.source, u"cid:" + id);
    // The HTML part always comes first; when a file is attached, an empty text/plain part and then
    // the JPEG follow it.
    message.parts.append({html.toUtf8(), "text/html; charset=UTF-8", "quoted-printable", {}, {}});
    // Fails before anything is sent, after the connectivity test.
    if (image.kind == LetterPicture::Kind::Refused) {
        return falhou(QStringLiteral(u"Erro ao enviar a mensagem: a imagem \"%1\" não pode ser anexada")
                          .arg(image.source));
    }
    if (attach) {
        message.parts.append({QByteArray(), "text/plain", {}, {}, {}});
        SmtpSend::Part picture;
        const QString problem = pictureProblem(image.file, &picture.data);
        if (!problem.isEmpty()) {
            return falhou(
                QStringLiteral(u"Erro ao enviar a mensagem: imagem \"%1\": %2").arg(image.file, problem));
        }
        picture.type = "image/jpeg";
        picture.encoder = "base64";
        picture.fileName = QFileInfo(image.file).fileName().toUtf8();
        // Matches the cid: reference written into the HTML, which is how the letter shows the
        // picture inline.
        picture.headers = {"content-ID: <" + id.toLatin1() + ">"};
        message.parts.append(picture);
    }

    // Connecting covers any failure before MAIL FROM went out, authentication included; Sending
    // covers any failure after it.
    const SmtpSend::Outcome outcome = SmtpSend::send(context, account, message);
    if (outcome.stage == SmtpSend::Outcome::Stage::Connecting)
        return falhou(u"Erro na conexão ou autenticação: " + outcome.reason);
    if (outcome.stage == SmtpSend::Outcome::Stage::Sending)
        return falhou(u"Erro ao enviar a mensagem: " + outcome.reason);
    return ResultadoEmail::Enviado;
}
