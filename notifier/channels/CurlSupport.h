#pragma once

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

class Clock;
class TlsAuthorities;
struct ChannelContext;

namespace CurlSupport {

struct EasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

struct SlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistCleanup>;

// False when the network library cannot be used at all.
bool ready();

// Appends one line to `list`; false when out of memory.
bool append(Slist& list, const QByteArray& line);

// Certificate and host-name checks against the system's store plus the authorities in `extraPem`
// (empty for the store alone), and TLS 1.2 or newer. False with `error` set when the authorities
// file cannot be used.
bool secure(CURL* curl, const QString& extraPem, QString& error);
// The same checks against the authorities `kept` holds, read again only when their files changed;
// `hold` keeps them until the transfer has ended.
bool secure(CURL* curl, const QString& extraPem, QString& error, TlsAuthorities& kept,
            std::shared_ptr<void>& hold);

// The connection time-out of `context`, and a backstop for a server that never answers.
void applyTimeouts(CURL* curl, const ChannelContext& context);

// Fails a transfer on which no data has moved for the context's stall time, and from then on
// refuses to wait any longer, so that a stalled server cannot hold the closing exchange either.
// Also ends the transfer, within about a second, once `stop` is raised (the program is quitting).
// Lives on the worker thread with its transfer.
class StallGuard {
public:
    StallGuard(const ChannelContext& context, std::stop_token stop);
    // Sets the progress callback on `curl`; every debug event of the transfer must reach activity().
    void watch(CURL* curl);
    void activity() { m_last = std::chrono::steady_clock::now(); }
    bool stalled() const { return m_stalled; }
    // The reason given when the guard ended the transfer.
    QString reason() const;

private:
    static int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                          curl_off_t ulnow);

    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    std::chrono::seconds m_limit;
    std::stop_token m_stop;
    curl_off_t m_moved = 0;
    bool m_stalled = false;
};

// A debug callback that only tells the guard in `user` that something moved.
int markActivity(CURL* curl, curl_infotype type, char* data, size_t size, void* user);

// Runs `transfer` on a worker thread and waits for it through the clock, so that the caller's event
// loop keeps running; returns when the transfer has ended. When the program is asked to quit
// meanwhile, the transfer's stop token is raised (its StallGuard ends it) and, once it has ended,
// QuitRequested is thrown.
void runOffThread(Clock& clock, const std::function<void(std::stop_token)>& transfer);

// The reason a transfer failed, as the network library words it.
QString reason(CURLcode code, const char* errorBuffer);

} // namespace CurlSupport
