/*
 * Performs one HTTP(S) GET with libcurl, following redirects by hand so that each new address is
 * checked before it is fetched. run drives the transfer and passes each accepted body chunk to a
 * Sink; urlDownload collects the chunks in memory, and urlDownloadToFile writes them to a
 * QSaveFile that it commits only on success. The write and progress callbacks share a Transfer
 * record with run, and their flags let failureOf and the error text name the real reason when curl
 * aborts. curlReady must succeed before any easy handle is created.
 */
#include "common/platform/UrlDownload.h"

#include "common/platform/CurlAuthorities.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

#include <functional>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcDownload, "qorva.common.platform.download")

bool curlReady() {
    // Once per process and before any handle exists; a function-local static is initialised safely
    // even when two threads get here together.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// These deleters free the handle and the header list on every early return from run.
struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

struct SlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistCleanup>;

using Sink = std::function<bool(const char*, qint64)>;

// State shared between run and the callbacks through curl's user pointer; progress stays null
// unless a progress callback was given.
struct Transfer {
    CURL* curl = nullptr;
    const Sink* sink = nullptr;
    qint64 received = 0;
    qint64 maxBytes = 0;
    bool tooLarge = false;
    bool sinkFailed = false;
    const std::function<bool(qint64, qint64)>* progress = nullptr;
    bool cancelled = false;
};

// A non-zero return makes curl abort the transfer; the cancelled flag is what tells failureOf that
// the abort was asked for.
int onProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    // Redirect and error bodies are not what was asked for: they are neither counted nor shown.
    const bool wanted = status >= 200 && status < 300;
    if (!(*transfer->progress)(wanted ? qint64(received) : 0, wanted ? qint64(total) : 0)) {
        transfer->cancelled = true;
        return 1;
    }
    return 0;
}

// A return value other than `bytes` makes curl stop with a write error; tooLarge and sinkFailed
// record why. With maxBytes 100 and 90 bytes kept, a chunk of 20 gives 110 > 100, so it is refused
// before any of it reaches the sink.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    // Bodies of redirects and error pages are never kept, so a file target only ever receives the
    // body that was asked for.
    if (status < 200 || status >= 300)
        return bytes;
    if (transfer->received + qint64(bytes) > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    if (!(*transfer->sink)(data, qint64(bytes))) {
        transfer->sinkFailed = true;
        return 0;
    }
    transfer->received += qint64(bytes);
    return bytes;
}

bool isHttp(const QUrl& url) {
    return url.scheme() == u"http" || url.scheme() == u"https";
}

// Once on TLS, stay on TLS; plain http is followed only within the same plain-http server.
bool redirectAllowed(const QUrl& from, const QUrl& to) {
    // Any other scheme, such as ftp, is refused.
    if (to.scheme() == u"https")
        return true;
    return to.scheme() == u"http" && from.scheme() == u"http" && from.host() == to.host() &&
           from.port(80) == to.port(80);
}

// These codes mean the TLS layer itself is missing or unusable, not that a peer was distrusted;
// they feed tlsUnavailable and count as Certificate failures.
bool isTlsLayerFailure(CURLcode code) {
    return code == CURLE_SSL_ENGINE_INITFAILED || code == CURLE_SSL_ENGINE_NOTFOUND ||
           code == CURLE_SSL_ENGINE_SETFAILED || code == CURLE_NOT_BUILT_IN;
}

UrlDownloadResult::Failure failureOf(CURLcode code, const Transfer& transfer) {
    using Failure = UrlDownloadResult::Failure;
    // Callback flags come first because an abort from a callback surfaces as a generic curl code.
    if (transfer.cancelled)
        return Failure::Cancelled;
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return Failure::TooLarge;
    if (transfer.sinkFailed)
        return Failure::Storage;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return Failure::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return Failure::Certificate;
    default:
        return isTlsLayerFailure(code) ? Failure::Certificate : Failure::Network;
    }
}

UrlDownloadResult run(const QString& address, const UrlDownloadOptions& options, const Sink& sink) {
    UrlDownloadResult result;
    QUrl url(address, QUrl::StrictMode);
    // A relative or hostless address fails here, before curl is touched.
    if (!url.isValid() || !isHttp(url) || url.host().isEmpty()) {
        result.error = QStringLiteral("unsupported address: %1").arg(address);
        result.failure = UrlDownloadResult::Failure::Address;
        return result;
    }
    if (!curlReady()) {
        result.error = QStringLiteral("the network library could not be initialised");
        result.failure = UrlDownloadResult::Failure::Network;
        result.tlsUnavailable = true;
        return result;
    }
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    // Checked up front so an https address without TLS support gets its own error instead of a
    // curl failure.
    if (url.scheme() == u"https" && !(version->features & CURL_VERSION_SSL)) {
        result.error = QStringLiteral("the network library has no TLS support");
        result.failure = UrlDownloadResult::Failure::Certificate;
        result.tlsUnavailable = true;
        return result;
    }

    // One clock covers every hop: with 10000 ms and a first hop that took 7000, the next hop gets
    // only 3000.
    const int timeoutMs = qMax(1, options.timeoutMs);
    QElapsedTimer elapsed;
    elapsed.start();

    Slist headers;
    for (const QByteArray& line : options.headers) {
        // Appending to a non-empty list returns the same head, so the old pointer is released
        // before reset, which would otherwise free the list it is given back.
        curl_slist* grown = curl_slist_append(headers.get(), line.constData());
        if (!grown) {
            result.error = QStringLiteral("out of memory");
            result.failure = UrlDownloadResult::Failure::Network;
            return result;
        }
        (void)headers.release();
        headers.reset(grown);
    }

    QByteArray bundle;
    // Each hop gets a fresh handle, so no state from the previous address carries over.
    for (int hop = 0;; ++hop) {
        CurlHandle curl(curl_easy_init());
        if (!curl) {
            result.error = QStringLiteral("the network library could not start a transfer");
            result.failure = UrlDownloadResult::Failure::Network;
            return result;
        }
        // The authority bundle is built once, with the first hop's handle, and reused on later
        // hops.
        if (!options.extraAuthorities.isEmpty() && bundle.isEmpty() &&
            !buildAuthorityBundle(curl.get(), options.extraAuthorities, bundle, result.error)) {
            result.failure = UrlDownloadResult::Failure::Certificate;
            return result;
        }

        const qint64 remaining = timeoutMs - elapsed.elapsed();
        // A hop that would start with no time left fails here instead of being given a timeout of
        // zero or less.
        if (remaining <= 0) {
            result.error = QStringLiteral("Operation timed out after %1 milliseconds").arg(timeoutMs);
            result.failure = UrlDownloadResult::Failure::Timeout;
            return result;
        }

        Transfer transfer;
        transfer.curl = curl.get();
        transfer.sink = &sink;
        transfer.maxBytes = options.maxBytes;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        const QByteArray encoded = url.toEncoded();
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, encoded.constData());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // Automatic redirects stay off so that every new address goes through redirectAllowed.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // The connect phase and the whole hop share the same remaining budget.
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(remaining));
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(remaining));
        // This lets curl refuse a reply whose announced length is already too large before any
        // body arrives.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBytes));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
        if (headers)
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        if (options.progress) {
            transfer.progress = &options.progress;
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
        }
        if (!options.userAgent.isEmpty())
            curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent.constData());
        if (!bundle.isEmpty()) {
            // CURL_BLOB_COPY makes curl keep its own copy, so the local blob may go out of scope.
            curl_blob blob{bundle.data(), size_t(bundle.size()), CURL_BLOB_COPY};
            curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
        }

        const CURLcode code = curl_easy_perform(c);
        // Recorded even on failure, so a broken-off reply still reports its status.
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.httpStatus);
        if (code != CURLE_OK) {
            // The same priority as failureOf, so the text and the failure kind agree.
            if (transfer.cancelled)
                result.error = QStringLiteral("cancelled");
            else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
                result.error = QStringLiteral("the reply is larger than %1 bytes").arg(options.maxBytes);
            else if (transfer.sinkFailed)
                result.error = QStringLiteral("the reply could not be stored");
            else
                result.error = errorBuffer[0] ? QString::fromLocal8Bit(errorBuffer)
                                              : QString::fromUtf8(curl_easy_strerror(code));
            result.tlsUnavailable = isTlsLayerFailure(code);
            result.cancelled = transfer.cancelled;
            result.failure = failureOf(code, transfer);
            return result;
        }
        if (result.httpStatus >= 300 && result.httpStatus < 400) {
            char* location = nullptr;
            // curl supplies the Location target already resolved against the current address.
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
            if (!location) {
                result.error = QStringLiteral("HTTP %1 without a new address").arg(result.httpStatus);
                result.failure = UrlDownloadResult::Failure::ServerAnswer;
                return result;
            }
            const QUrl next(QString::fromUtf8(location), QUrl::StrictMode);
            if (!next.isValid() || !redirectAllowed(url, next)) {
                result.error = QStringLiteral("redirect to %1 refused").arg(next.toDisplayString());
                result.failure = UrlDownloadResult::Failure::ServerAnswer;
                return result;
            }
            // Checked after the target is validated: with maxRedirects 5, hops 0 to 4 may
            // redirect, and a redirect on hop 5 fails.
            if (hop >= options.maxRedirects) {
                result.error = QStringLiteral("more than %1 redirects").arg(options.maxRedirects);
                result.failure = UrlDownloadResult::Failure::ServerAnswer;
                return result;
            }
            url = next;
            continue;
        }
        // An informational status as the final answer counts as an error, just like 4xx and 5xx.
        if (result.httpStatus >= 400 || result.httpStatus < 200) {
            result.error = QStringLiteral("HTTP %1").arg(result.httpStatus);
            result.failure = UrlDownloadResult::Failure::ServerAnswer;
            return result;
        }
        // The body has already gone to the sink chunk by chunk.
        result.ok = true;
        return result;
    }
}

void logFailure(const QString& url, const UrlDownloadResult& result) {
    if (!result.ok)
        qCWarning(lcDownload).noquote() << "GET" << url << "failed:" << result.error;
}

} // namespace

UrlDownloadResult urlDownload(const QString& url, const UrlDownloadOptions& options) {
    QByteArray body;
    const Sink sink = [&body](const char* data, qint64 size) {
        body.append(data, size);
        return true;
    };
    UrlDownloadResult result = run(url, options, sink);
    // A failed transfer's partial body is dropped, so body stays empty.
    if (result.ok)
        result.body = std::move(body);
    logFailure(url, result);
    return result;
}

UrlDownloadResult urlDownloadToFile(const QString& url, const QString& path,
                                    const UrlDownloadOptions& options) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        UrlDownloadResult result;
        result.error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        result.failure = UrlDownloadResult::Failure::Storage;
        logFailure(url, result);
        return result;
    }
    // A short write makes onBody report sinkFailed, which ends as a Storage failure.
    const Sink sink = [&file](const char* data, qint64 size) { return file.write(data, size) == size; };
    UrlDownloadResult result = run(url, options, sink);
    // Only commit replaces `path`; a failed commit turns a finished download into a Storage
    // failure.
    if (result.ok && !file.commit()) {
        result.ok = false;
        result.failure = UrlDownloadResult::Failure::Storage;
        result.error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    }
    // Without a commit the temporary copy is discarded and `path` keeps what it held.
    logFailure(url, result);
    return result;
}
