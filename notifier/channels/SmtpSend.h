#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct ChannelContext;

// One SMTP connection that sends one message, shared by the letters and the connection test.
namespace SmtpSend {

struct Account {
    QString host;
    int port = 25;
    // TLS at all; then implicit (from the first byte) or STARTTLS, which must succeed once asked for.
    bool secure = false;
    bool implicitTls = false;
    bool login = false;
    QString user;
    QString password;
};

// The account by the letters' rules: `conexaoSegura` 0 asks for TLS, implicit when `host` is the
// SmtpGmail of "enderecos.ini" (exact case), STARTTLS for every other host; `autentica` 0 logs in.
Account account(const ChannelContext& context, const QString& host, int port, int conexaoSegura,
                int autentica, const QString& user, const QString& password);

struct Part {
    QByteArray data;
    QByteArray type;
    // "quoted-printable", "base64" or empty for none.
    QByteArray encoder;
    QByteArray fileName;
    QList<QByteArray> headers;
};

struct Message {
    QString fromName;
    QString fromAddress;
    QString replyTo;
    QString to;
    QString subject;
    QList<Part> parts;
};

struct Outcome {
    enum class Stage { Connecting, Sending, Sent };
    // Where it ended: connecting or logging in failed, sending failed, or the message went out.
    Stage stage = Stage::Connecting;
    QString reason;
};

// Connects, sends `message` as multipart/mixed and disconnects, off the UI thread; the clock's
// wait keeps the event loop running meanwhile.
Outcome send(const ChannelContext& context, const Account& account, const Message& message);

} // namespace SmtpSend
