#pragma once

#include <QByteArray>
#include <QString>

struct ChannelContext;

// How one letter ended: the machine was offline (nothing tried), the message did not go (the user
// was told why), or the server took it.
enum class ResultadoEmail { SemConexao, Falhou, Enviado };

// Sends the HTML letter `Corpo` to `Email_Destinatario` through the sender's own SMTP account, on a
// connection of its own. `Autentica`, `Auth_SSL`, `Porta_smtp` and `ConexaoSegura` are decimal
// numbers; one that is not throws UserError. `Nome` is not used. The transfer runs off the UI
// thread; the call returns when it has ended, the event loop running meanwhile through the
// context's clock. The letter's picture (see `letterPicture`) is attached only when it is a JPEG
// file; a picture that cannot be attached fails the message. When the message fails, `motivo` (when
// given) receives the text the user was shown.
ResultadoEmail EnviaEMail(const ChannelContext& context, const QString& ContaRem, const QString& SenhaEmail,
                          const QString& Autentica, const QString& Smtp, const QString& Auth_SSL,
                          const QString& Nome_exibe, const QString& Porta_smtp, const QString& ConexaoSegura,
                          const QString& Corpo, const QString& Email_Destinatario, const QString& Assunto,
                          const QString& Nome, QString* motivo = nullptr);

// The picture of a letter as its message carries it.
struct LetterPicture {
    enum class Kind {
        None,    // no IMG element with a src
        Link,    // an https:// address: it stays a link in the letter and nothing is attached
        File,    // a file on this computer, to attach
        Refused, // anything else: it can be neither attached nor left as a link
    };
    Kind kind = Kind::None;
    QString source; // the src as the letter writes it
    QString file;   // Kind::File: the path on disk
};
LetterPicture letterPicture(const QString& corpo);

// Why the picture file `file` cannot be attached (in Portuguese), or empty text when it is a JPEG
// of at most 25 MB; its bytes then go to `data` when given.
QString pictureProblem(const QString& file, QByteArray* data = nullptr);
