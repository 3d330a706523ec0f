#pragma once

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <functional>
#include <memory>

class Clock;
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

// Certificate checks against the system's store plus the authorities in `extraPem` (empty for the
// store alone), TLS 1.2 or newer, and the time-outs of `context`. `bundle` must outlive the
// transfer. False with `error` set when the authorities file cannot be used.
bool secure(CURL* curl, const QString& extraPem, QByteArray& bundle, QString& error);
void applyTimeouts(CURL* curl, const ChannelContext& context);

// Runs `transfer` on a worker thread and waits for it with the clock's wait, so that the caller's
// event loop keeps running; returns when the transfer has ended.
void runOffThread(Clock& clock, const std::function<void()>& transfer);

// The reason a transfer failed, as the network library words it.
QString reason(CURLcode code, const char* errorBuffer);

} // namespace CurlSupport
