/*
 * Carries one mail message to an SMTP server with libcurl. send runs perform on a worker thread
 * through CurlSupport::runOffThread and waits for it to end. perform sets up the URL, TLS, stall
 * guard, MIME parts and headers on one easy handle, then runs the transfer. onDebug passes every
 * protocol event to the stall guard and, line by line, to traceLine. The Trace it shares both
 * masks credentials in the log and records whether MAIL FROM went out, which send uses to tell a
 * connection failure from a sending failure.
 */
#include "notifier/channels/SmtpSend.h"

#include "common/platform/Addresses.h"
#include "common/platform/Clock.h"
#include "notifier/channels/ChannelContext.h"
#include "notifier/channels/CurlSupport.h"
#include "notifier/channels/MailText.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QUrl>

namespace SmtpSend {

namespace {

// The protocol trace is for debugging only: off unless the rules switch it on.
Q_LOGGING_CATEGORY(lcSmtp, "qorva.notifier.channels.smtp", QtInfoMsg)

struct MimeCleanup {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using Mime = std::unique_ptr<curl_mime, MimeCleanup>;

// Follows the SMTP dialogue: the message is being sent once MAIL FROM went out, and the protocol
// trace (when logging is on) never shows what follows AUTH until the server has answered it.
struct Trace {
    // Set once MAIL FROM goes out and never cleared.
    bool sending = false;
    // True from the AUTH command until the server's first answer other than a 334 continuation,
    // hiding the client lines in between.
    bool masking = false;
    // Points to a guard only while curl_easy_perform runs; onDebug dereferences it.
    CurlSupport::StallGuard* guard = nullptr;
};

void traceLine(Trace& trace, curl_infotype type, const QByteArray& line) {
    if (type == CURLINFO_HEADER_OUT) {
        if (line.startsWith("MAIL FROM"))
            trace.sending = true;
        if (line.startsWith("AUTH")) {
            trace.masking = true;
            // "AUTH PLAIN <credentials>": the mechanism only.
            const qsizetype credentials = line.indexOf(' ', 5);
            // "AUTH PLAIN x" logs "AUTH PLAIN ****"; a line such as "AUTH LOGIN", with no blank
            // after the mechanism, is logged whole before the ****.
            qCDebug(lcSmtp).noquote() << ">" << (credentials < 0 ? line : line.left(credentials)) << "****";
            return;
        }
        qCDebug(lcSmtp).noquote() << ">" << (trace.masking ? QByteArray("****") : line);
        return;
    }
    if (type == CURLINFO_HEADER_IN) {
        // A 334 reply asks for more credentials, so masking stays on for the client's next line.
        if (trace.masking && !line.startsWith("334"))
            trace.masking = false;
        qCDebug(lcSmtp).noquote() << "<" << line;
        return;
    }
    if (type == CURLINFO_TEXT)
        qCDebug(lcSmtp).noquote() << "*" << line;
}

// Any event except curl's informational text, data included, counts as activity for the stall
// guard; only header and text events reach the trace. A chunk may hold several lines, each
// trimmed, with blank ones dropped. Returning 0 lets the transfer go on.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* trace = static_cast<Trace*>(user);
    if (type != CURLINFO_TEXT)
        trace->guard->activity();
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN && type != CURLINFO_TEXT)
        return 0;
    const QByteArray chunk(data, qsizetype(size));
    for (const QByteArray& line : chunk.split('\n')) {
        const QByteArray clean = line.trimmed();
        if (!clean.isEmpty())
            traceLine(*trace, type, clean);
    }
    return 0;
}

// The offset is taken in minutes and written as a sign, two hour digits and two minute digits:
// -180 gives "-0300" and 330 gives "+0530". The C locale keeps the day and month names in English.
QByteArray dateHeader(const QDateTime& now) {
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? u'-' : u'+')
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    return "Date: " + QLocale::c().toString(now, u"ddd, dd MMM yyyy hh:mm:ss").toLatin1() + ' ' +
           zone.toLatin1();
}

// An empty encoder or file name leaves that setting unset on the part. On failure error is set,
// and the parts already added stay in the MIME tree, which frees them along with itself.
bool addPart(curl_mime* mime, const Part& part, QString& error) {
    curl_mimepart* mimePart = curl_mime_addpart(mime);
    if (!mimePart) {
        error = QStringLiteral("out of memory");
        return false;
    }
    curl_mime_data(mimePart, part.data.constData(), size_t(part.data.size()));
    curl_mime_type(mimePart, part.type.constData());
    if (!part.encoder.isEmpty())
        curl_mime_encoder(mimePart, part.encoder.constData());
    if (!part.fileName.isEmpty())
        curl_mime_filename(mimePart, part.fileName.constData());
    if (!part.headers.isEmpty()) {
        CurlSupport::Slist headers;
        for (const QByteArray& line : part.headers) {
            if (!CurlSupport::append(headers, line)) {
                error = QStringLiteral("out of memory");
                return false;
            }
        }
        // The part takes the list over.
        curl_mime_headers(mimePart, headers.release(), 1);
    }
    return true;
}

struct Transfer {
    CURLcode code = CURLE_OK;
    QString error;
    Trace trace;
};

// Everything here runs on the worker thread. result is its only output, and code stays CURLE_OK
// only when the server took the message.
void perform(const ChannelContext& context, const Account& account, const Message& message,
             const QString& authorities, const QDateTime& now, std::stop_token stop, Transfer& result) {
    CurlSupport::Easy curl(curl_easy_init());
    if (!curl) {
        result.error = QStringLiteral(u"a biblioteca de rede não pôde iniciar a transferência");
        result.code = CURLE_FAILED_INIT;
        return;
    }
    CURL* c = curl.get();
    QUrl url;
    // smtps starts with TLS from the first byte; otherwise the connection is plain smtp, upgraded
    // through STARTTLS below when the account is secure.
    url.setScheme(account.secure && account.implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(account.host.trimmed(), QUrl::StrictMode);
    url.setPort(account.port);
    // A blank host, a host that StrictMode rejects, and a port outside 1 to 65535 all fail here
    // with one message, before anything connects.
    if (account.host.trimmed().isEmpty() || !url.isValid() || account.port < 1 || account.port > 65535) {
        result.error =
            QStringLiteral(u"servidor SMTP ou porta inválidos: %1:%2").arg(account.host).arg(account.port);
        result.code = CURLE_URL_MALFORMAT;
        return;
    }
    // Kept alive until the function returns, after the transfer, with whatever CurlSupport::secure
    // puts in it.
    std::shared_ptr<void> trusted;
    if (account.secure && !CurlSupport::secure(c, authorities, result.error, *context.authorities, trusted)) {
        result.code = CURLE_SSL_CACERT_BADFILE;
        return;
    }
    CurlSupport::applyTimeouts(c, context);
    CurlSupport::StallGuard guard(context, std::move(stop));
    guard.watch(c);
    // Set before the transfer because onDebug calls its activity method; it is cleared after the
    // transfer because the guard ends with this function.
    result.trace.guard = &guard;

    Mime mime(curl_mime_init(c));
    for (const Part& part : message.parts) {
        if (!addPart(mime.get(), part, result.error)) {
            result.code = CURLE_OUT_OF_MEMORY;
            return;
        }
    }
    CurlSupport::Slist headers;
    CurlSupport::Slist recipients;
    // The envelope uses the bare addresses in angle brackets, while the headers keep display
    // names: for "Name <address>" the envelope gets <address>.
    const QByteArray from = "<" + MailText::addressOf(message.fromAddress).toUtf8() + ">";
    const QByteArray rcpt = "<" + MailText::addressOf(message.to).toUtf8() + ">";
    if (!CurlSupport::append(headers, dateHeader(now)) ||
        !CurlSupport::append(headers, "From: " + MailText::mailbox(message.fromName, message.fromAddress)) ||
        !CurlSupport::append(headers, "Reply-To: " + MailText::headerText(message.replyTo)) ||
        !CurlSupport::append(headers, "To: " + MailText::recipient(message.to)) ||
        !CurlSupport::append(headers, "Subject: " + MailText::headerText(message.subject)) ||
        !CurlSupport::append(recipients, rcpt)) {
        result.error = QStringLiteral("out of memory");
        result.code = CURLE_OUT_OF_MEMORY;
        return;
    }

    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray encodedUrl = url.toEncoded();
    const QByteArray user = account.user.toUtf8();
    const QByteArray password = account.password.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, encodedUrl.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // One connection per message; closing it at once also spares a failed exchange the wait for
    // the answer to QUIT.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    // CURLUSESSL_ALL requires STARTTLS, and the transfer fails when the server does not offer it;
    // with implicit TLS or an insecure account no upgrade is asked for.
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     long(account.secure && !account.implicitTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    // Without login no credentials are set, so no AUTH is attempted.
    if (account.login) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &onDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &result.trace);
    // Verbose output is what drives onDebug, so it stays on even when the log category is off; the
    // trace then still feeds the stall guard and the sending flag.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    result.code = curl_easy_perform(c);
    result.trace.guard = nullptr;
    if (result.code != CURLE_OK)
        result.error = guard.stalled() ? guard.reason() : CurlSupport::reason(result.code, errorBuffer);
}

} // namespace

// The settings use 0 for yes: conexaoSegura 0 means TLS and autentica 0 means log in. Implicit TLS
// is chosen only for the Gmail SMTP host named by Addresses; every other secure host gets
// STARTTLS.
Account account(const ChannelContext& context, const QString& host, int port, int conexaoSegura,
                int autentica, const QString& user, const QString& password) {
    Account result;
    result.host = host;
    result.port = port;
    result.secure = conexaoSegura == 0;
    result.implicitTls = result.secure && host == Addresses(context.folder).smtpGmail();
    result.login = autentica == 0;
    result.user = user;
    result.password = password;
    return result;
}

// The certificate path and the current time are read here, before the worker starts, so the worker
// does not read the context's folder or clock for them.
Outcome send(const ChannelContext& context, const Account& account, const Message& message) {
    Outcome outcome;
    // When libcurl is not ready, the outcome returns with only its reason set.
    if (!CurlSupport::ready()) {
        outcome.reason = QStringLiteral(u"a biblioteca de rede não pôde ser iniciada");
        return outcome;
    }
    const QString authorities = Addresses(context.folder).certificadosCA();
    const QDateTime now = context.clock.now();
    Transfer transfer;
    CurlSupport::runOffThread(context.clock, [&](std::stop_token stop) {
        perform(context, account, message, authorities, now, std::move(stop), transfer);
    });
    if (transfer.code == CURLE_OK) {
        outcome.stage = Outcome::Stage::Sent;
        return outcome;
    }
    // MAIL FROM having gone out means the server accepted the connection and the login, so the
    // failure is charged to the message itself.
    outcome.stage = transfer.trace.sending ? Outcome::Stage::Sending : Outcome::Stage::Connecting;
    outcome.reason = transfer.error;
    qCWarning(lcSmtp).noquote() << "SMTP" << account.host << account.port << "failed:" << outcome.reason;
    return outcome;
}

} // namespace SmtpSend
