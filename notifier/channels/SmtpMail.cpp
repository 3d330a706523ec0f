#include "notifier/channels/SmtpMail.h"

#include "common/platform/Connectivity.h"
#include "common/platform/Prompt.h"
#include "notifier/channels/ChannelContext.h"
#include "notifier/channels/Conversions.h"
#include "notifier/channels/MailText.h"
#include "notifier/channels/SmtpSend.h"
#include "notifier/channels/UniqueId.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace {

// Pictures of a letter are photos and logos; anything near this size is not one.
constexpr qint64 kMaxPicture = 25LL * 1024 * 1024;

// The letter's picture as a file on disk: a plain path, or a file address as editors write it.
QString pictureFile(const QString& path) {
    if (path.startsWith(u"file:", Qt::CaseInsensitive))
        return QUrl(path).toLocalFile();
    return path;
}

bool readPicture(const QString& path, SmtpSend::Part& part, const QString& id, QString& error) {
    const QString file = pictureFile(path);
    QFile picture(file);
    if (!picture.open(QIODevice::ReadOnly) || picture.size() > kMaxPicture) {
        error = QStringLiteral(u"não foi possível ler a imagem %1: %2")
                    .arg(file, picture.size() > kMaxPicture ? QStringLiteral(u"arquivo grande demais")
                                                            : picture.errorString());
        return false;
    }
    part.data = picture.readAll();
    part.type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toLatin1();
    part.encoder = "base64";
    part.fileName = QFileInfo(file).fileName().toUtf8();
    part.headers = {"content-ID: <" + id.toLatin1() + ">"};
    return true;
}

void warn(const ChannelContext& context, const QString& text) {
    context.prompt.message(Prompt::Icon::Warning, QStringLiteral(u"ATENÇÃO"), text);
}

} // namespace

bool EnviaEMail(const ChannelContext& context, const QString& ContaRem, const QString& SenhaEmail,
                const QString& Autentica, const QString& Smtp, const QString& Auth_SSL,
                const QString& Nome_exibe, const QString& Porta_smtp, const QString& ConexaoSegura,
                const QString& Corpo, const QString& Email_Destinatario, const QString& Assunto,
                const QString& Nome) {
    Q_UNUSED(Nome)
    const QString image = MailText::imagePath(Corpo);
    if (!(context.isConnected ? context.isConnected() : IsConnected()))
        return false;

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
    if (!image.isEmpty())
        html.replace(image, u"cid:" + id);
    message.parts.append({html.toUtf8(), "text/html; charset=UTF-8", "quoted-printable", {}, {}});
    if (!image.isEmpty()) {
        message.parts.append({QByteArray(), "text/plain", {}, {}, {}});
        SmtpSend::Part picture;
        QString error;
        if (!readPicture(image, picture, id, error)) {
            warn(context, u"Erro ao enviar a mensagem: " + error);
            return true;
        }
        message.parts.append(picture);
    }

    const SmtpSend::Outcome outcome = SmtpSend::send(context, account, message);
    if (outcome.stage == SmtpSend::Outcome::Stage::Connecting)
        warn(context, u"Erro na conexão ou autenticação: " + outcome.reason);
    else if (outcome.stage == SmtpSend::Outcome::Stage::Sending)
        warn(context, u"Erro ao enviar a mensagem: " + outcome.reason);
    return true;
}
