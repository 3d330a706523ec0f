/*
 * Posts a body over HTTPS with libcurl on a worker thread and returns the status and body, or an
 * error text. The address is checked on the calling thread. Then the lambda sets up a handle with
 * certificate checks, the caller's headers, time-outs and the stall guard, performs the request
 * and fills `reply`, which it captures by reference. runOffThread returns only after the lambda
 * has ended, so `reply` is complete when it is read afterwards.
 */
#include "notifier/channels/HttpsPost.h"

#include "common/platform/Addresses.h"
#include "notifier/channels/ChannelContext.h"
#include "notifier/channels/CurlSupport.h"

#include <QLoggingCategory>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(lcHttps, "qorva.notifier.channels.https")

// The provider's answers are a few kilobytes; a larger body is a broken or hostile server.
constexpr qint64 kMaxReply = 4LL * 1024 * 1024;

struct Sink {
    QByteArray body;
    bool tooLarge = false;
};

// Returning fewer bytes than were given makes libcurl abort with a write error; tooLarge records
// that the size limit, not the network, ended the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    // For example, with 4,194,000 bytes kept, a 400-byte chunk brings the total to 4,194,400,
    // which is over 4,194,304, so none of that chunk is kept.
    if (sink->body.size() + qint64(bytes) > kMaxReply) {
        sink->tooLarge = true;
        return 0;
    }
    sink->body.append(data, qsizetype(bytes));
    return bytes;
}

} // namespace

HttpsReply httpsPost(const ChannelContext& context, const QString& url, const QList<QByteArray>& headers,
                     const QByteArray& body) {
    HttpsReply reply;
    const QUrl address(url, QUrl::StrictMode);
    // The Basic credentials travel in every request: never over a plain connection.
    if (!address.isValid() || address.scheme() != u"https" || address.host().isEmpty()) {
        reply.error = QStringLiteral(u"endereço inválido (somente https é aceito): %1").arg(url);
        return reply;
    }
    if (!CurlSupport::ready()) {
        reply.error = QStringLiteral(u"a biblioteca de rede não pôde ser iniciada");
        return reply;
    }
    // The authorities path is read on the calling thread before the worker starts, and the lambda
    // captures it by reference.
    const QString authorities = Addresses(context.folder).certificadosCA();

    CurlSupport::runOffThread(context.clock, [&](std::stop_token stop) {
        CurlSupport::Easy curl(curl_easy_init());
        if (!curl) {
            reply.error = QStringLiteral(u"a biblioteca de rede não pôde iniciar a transferência");
            return;
        }
        CURL* c = curl.get();
        if (!CurlSupport::secure(c, authorities, reply.error))
            return;
        CurlSupport::Slist list;
        for (const QByteArray& line : headers) {
            if (!CurlSupport::append(list, line)) {
                reply.error = QStringLiteral("out of memory");
                return;
            }
        }
        CurlSupport::applyTimeouts(c, context);
        // The guard is created on the worker and lives until perform returns, because the progress
        // and debug callbacks point at it.
        CurlSupport::StallGuard guard(context, stop);
        guard.watch(c);
        curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &CurlSupport::markActivity);
        curl_easy_setopt(c, CURLOPT_DEBUGDATA, &guard);
        // VERBOSE is what makes libcurl call the debug callback; without it, markActivity would
        // never run and only byte counts would reset the stall timer.
        curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
        Sink sink;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        const QByteArray encoded = address.toEncoded();
        curl_easy_setopt(c, CURLOPT_URL, encoded.constData());
        // The protocol limit also covers redirects, so following a Location header can never leave
        // https.
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
        // POSTFIELDS does not copy the data, so `body` must stay alive until perform returns. The
        // explicit size also lets a body with zero bytes be posted.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
        const CURLcode code = curl_easy_perform(c);
        if (code != CURLE_OK) {
            // The order matters: when the write callback refused data or the guard aborted,
            // libcurl's own code (a write error or an aborted callback) would explain less than
            // these reasons.
            reply.error = sink.tooLarge     ? QStringLiteral(u"a resposta passa de %1 bytes").arg(kMaxReply)
                          : guard.stalled() ? guard.reason()
                                            : CurlSupport::reason(code, errorBuffer);
            return;
        }
        // Any HTTP answer counts as ok, including 4xx and 5xx; callers judge the status
        // themselves.
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
        reply.body = std::move(sink.body);
        reply.ok = true;
    });
    if (!reply.ok)
        qCWarning(lcHttps).noquote() << "POST" << address.toDisplayString(QUrl::RemoveUserInfo)
                                     << "failed:" << reply.error;
    return reply;
}
