// A bare headless Chromium, started with the relay's own switches, showing the WhatsApp Web
// stand-in's page logged in: the figure the idle relay with its browser is measured against. No
// relay, no injected script, no screencast.
//
// Usage: bench_bare_chromium [seconds] [settle seconds]   (defaults 30 and 15)
// Prints one line: bare_chromium seconds=.. processes=.. cpu_percent=.. rss_kib=.. pss_kib=..
// logged_in=0|1 product=.. (memory: the median of ten readings over the window)
#include "WhatsAppStandIn.h"

#include "BrowserGroupFigures.h"
#include "common/platform/Clock.h"
#include "relay/devtools/DevToolsSession.h"
#include "relay/devtools/HeadlessBrowser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int fail(const char* text) {
    std::fprintf(stderr, "bench_bare_chromium: %s\n", text);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    const double settle = argc > 2 ? std::atof(argv[2]) : 15.0;

    WhatsAppStandIn server;
    if (server.port() == 0)
        return fail("the stand-in did not start");
    QTemporaryDir install;
    const QString folder = install.path() + u'/';
    SystemClock clock;
    HeadlessBrowser browser(clock,
                            BrowserLaunch::fromSettings(folder, folder + u"User Data", folder + u"cache"));
    QString failure;
    QObject::connect(&browser, &HeadlessBrowser::failed, [&](const QString& why) { failure = why; });
    QObject::connect(&browser, &HeadlessBrowser::crashed, [&](const QString& why) { failure = why; });
    browser.start();
    if (!waitUntil([&] { return browser.state() == HeadlessBrowser::State::Ready || !failure.isEmpty(); },
                   120000) ||
        !failure.isEmpty())
        return fail((u"the browser did not start: "_qs + failure).toLocal8Bit().constData());

    browser.pageSession()->call(u"Page.navigate"_qs, {{u"url"_qs, server.base()}});
    if (!server.request(u"control/state?until=qr&timeout=90000"_qs, false, 95000).value(u"waited").toBool())
        return fail("the page never showed its QR code");
    server.request(u"control/login"_qs, true);
    if (!server.request(u"control/state?until=loggedIn&timeout=90000"_qs, false, 95000)
             .value(u"waited")
             .toBool())
        return fail("the page did not log in");
    waitUntil([] { return false; }, int(settle * 1000));

    using namespace BrowserGroupFigures;
    const auto before = processes(browser.pid());
    QElapsedTimer elapsed;
    elapsed.start();
    // Memory is the median of readings spread over the window: a page's heap rises and falls with
    // its collections, and one reading may catch either.
    constexpr int kSamples = 10;
    std::vector<Memory> readings;
    for (int n = 0; n < kSamples; ++n) {
        waitUntil([] { return false; }, int(seconds * 1000 / kSamples));
        readings.push_back(BrowserGroupFigures::memory(processes(browser.pid()).keys()));
    }
    const auto after = processes(browser.pid());
    const double took = double(elapsed.elapsed()) / 1000.0;
    const auto median = [&readings](qint64 Memory::*figure) {
        std::vector<qint64> values;
        for (const Memory& reading : readings)
            values.push_back(reading.*figure);
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    };
    Memory memory = readings.back();
    memory.rssKiB = median(&Memory::rssKiB);
    memory.pssKiB = median(&Memory::pssKiB);
    const bool loggedIn = server.request(u"control/state"_qs, false).value(u"loggedIn").toBool();

    std::printf(
        "bare_chromium seconds=%.1f processes=%d cpu_percent=%.3f rss_kib=%lld pss_kib=%lld logged_in=%d "
        "product=%s\n",
        took, memory.processes, 100.0 * double(ticksBetween(before, after)) / ticksPerSecond() / took,
        static_cast<long long>(memory.rssKiB), static_cast<long long>(memory.pssKiB), loggedIn ? 1 : 0,
        browser.version().value(u"product").toString().toLocal8Bit().constData());
    std::fflush(stdout);
    browser.kill();
    waitUntil([&] { return browser.state() == HeadlessBrowser::State::Ended; }, 10000);
    return 0;
}
