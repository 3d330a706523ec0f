/*
 * Gathers the libcurl plumbing shared by the channels. It covers one-time global start-up, header
 * lists owned by unique_ptr, TLS settings with optional extra authorities, time-outs, a
 * progress-based stall guard and running a transfer on a worker thread. In httpsPost, ready() is
 * called first; then, on the worker, secure(), applyTimeouts() and StallGuard::watch() with
 * markActivity as the debug callback set up the handle, and failures are worded by reason().
 */
#include "notifier/channels/CurlSupport.h"

#include "common/platform/Clock.h"
#include "common/platform/CurlAuthorities.h"
#include "common/platform/QuitRequested.h"
#include "common/platform/WorkerWait.h"
#include "notifier/channels/ChannelContext.h"
#include "notifier/channels/TlsAuthorities.h"

namespace CurlSupport {

bool ready() {
    // Once per process, before any handle exists; a function-local static is initialised safely even
    // when two threads get here together.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}

bool append(Slist& list, const QByteArray& line) {
    // On failure curl_slist_append returns null and leaves the existing list untouched, so `list`
    // still owns it.
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    if (!grown)
        return false;
    (void)list.release();
    list.reset(grown);
    return true;
}

bool secure(CURL* curl, const QString& extraPem, QString& error) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // TLSv1_2 sets the lowest version allowed; newer versions stay permitted.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (extraPem.isEmpty())
        return true;
    QByteArray bundle;
    // The bundle replaces the handle's default authority file, which is why it is built to hold
    // the system's store as well as extraPem. CURL_BLOB_COPY lets libcurl keep its own copy, so
    // `bundle` may go out of scope after setopt.
    if (!buildAuthorityBundle(curl, extraPem, bundle, error))
        return false;
    curl_blob blob{bundle.data(), size_t(bundle.size()), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    return true;
}

bool secure(CURL* curl, const QString& extraPem, QString& error, TlsAuthorities& kept,
            std::shared_ptr<void>& hold) {
    // Kept means apply() has already put the authorities on the handle, so only the checks are
    // switched on. NotKeptHere falls back to building the bundle afresh, and Failed returns false
    // with the error apply() set.
    switch (kept.apply(curl, extraPem, error, hold)) {
    case TlsAuthorities::Applied::Kept:
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        return true;
    case TlsAuthorities::Applied::NotKeptHere:
        return secure(curl, extraPem, error);
    case TlsAuthorities::Applied::Failed:
        break;
    }
    return false;
}

void applyTimeouts(CURL* curl, const ChannelContext& context) {
    // Without NOSIGNAL, libcurl may use signals for its time-outs, which does not work from a
    // worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // qMax(1, …) keeps a zero or negative setting from reaching libcurl as 0, which would mean its
    // own default.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(qMax(1, context.connectTimeoutSeconds)));
    // Only a backstop: the stall guard ends a silent exchange first.
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(2 * qMax(1, context.stallSeconds)));
}

StallGuard::StallGuard(const ChannelContext& context, std::stop_token stop)
    : m_limit(qMax(1, context.stallSeconds))
    , m_stop(std::move(stop)) {}

void StallGuard::watch(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &StallGuard::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
}

// libcurl calls this about once a second and whenever data moves; a non-zero return aborts the
// transfer. Once m_stalled is set, every later call returns 1, so the closing exchange cannot wait
// either.
int StallGuard::onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* guard = static_cast<StallGuard*>(user);
    if (guard->m_stalled || guard->m_stop.stop_requested())
        return 1;
    // The counts are running totals, so any change means bytes moved in one direction or the
    // other.
    if (dlnow + ulnow != guard->m_moved) {
        guard->m_moved = dlnow + ulnow;
        guard->activity();
    }
    // With a limit of 60, activity 59 seconds ago lets the transfer go on, while 60 seconds ends
    // it.
    if (std::chrono::steady_clock::now() - guard->m_last < guard->m_limit)
        return 0;
    guard->m_stalled = true;
    return 1;
}

QString StallGuard::reason() const {
    return QStringLiteral(u"tempo esgotado: nenhum dado trafegou em %1 segundos").arg(m_limit.count());
}

int markActivity(CURL*, curl_infotype, char*, size_t, void* user) {
    // Debug events also fire for headers and TLS traffic, so they count as activity even when the
    // byte totals do not change.
    static_cast<StallGuard*>(user)->activity();
    return 0;
}

void runOffThread(Clock& clock, const std::function<void(std::stop_token)>& transfer) {
    // A false result from runOnWorker means quitting was requested while the transfer ran.
    if (!runOnWorker(clock, transfer))
        throw QuitRequested();
}

QString reason(CURLcode code, const char* errorBuffer) {
    // The error buffer holds libcurl's detailed text for this transfer; the generic text for the
    // code is used only when the buffer is empty.
    if (errorBuffer && errorBuffer[0])
        return QString::fromLocal8Bit(errorBuffer).trimmed();
    return QString::fromUtf8(curl_easy_strerror(code));
}

} // namespace CurlSupport
