// A 20 MB file sent by the engine on the real browser, against the WhatsApp Web stand-in: how long
// from the call until the server holds the whole file, and how much memory (PSS) the program and its
// browser processes take meanwhile; before that, what the logged-in engine takes when idle, and
// after it, what the sends left resident.
//
// Needs a display (run it under xvfb-run -a). Prints key=value figures; exits 1 when it could not
// run (no server, no login, a send that never arrived or arrived changed).
//
// Usage: bench_engine_sendfile [--settle s] [--sends n] [--megabytes n] [--interval ms] [--trace]
//
// --trace wraps the page's send, its base64 decoder and its upload so that each reports the moment
// it was reached to the stand-in, which splits the page's share of the time into its steps.
//
// Time is taken from the call to the server's own record of the send, both read from the system
// clock, so no waiting of this program sits in the figure. The send runs without the engine's
// random spacing delay (AutoDelay 0): that delay is chosen, not spent working.
#include "ProcessTreeMemory.h"
#include "bench/LoggingPrompt.h"

#include "QuietEngineApplication.h"
#include "WhatsAppStandIn.h"

#include "common/platform/Clock.h"
#include "common/platform/Prompt.h"
#include "relay/browser/TFrmConsole.h"
#include "relay/browser/TFrmConsoleAdapter.h"
#include "relay/engine/EngineApplication.h"
#include "relay/engine/ResponseRecords.h"
#include "relay/engine/TCEFConfig.h"
#include "relay/engine/TWhatsEngine.h"
#include "tests/support/TempInstall.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcBench, "qorva.bench.engine")

namespace {

namespace Memory = ProcessTreeMemory;

double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void figure(const char* key, double value) {
    std::printf("%s=%.1f\n", key, value);
}
void figure(const char* key, qint64 value) {
    std::printf("%s=%lld\n", key, static_cast<long long>(value));
}

// A PDF-looking file of `bytes` bytes whose body does not compress, so that nothing on the way
// gets it cheaper than a real scanned document.
QByteArray pdfOfSize(qsizetype bytes) {
    const QByteArray head("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj << /Length 0 >> stream\n");
    const QByteArray tail("\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator generator(20240611);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), bytes / qsizetype(sizeof(quint32)));
    std::copy(head.cbegin(), head.cend(), data.begin());
    std::copy(tail.cbegin(), tail.cend(), data.end() - tail.size());
    return data;
}

// Wrappers that tell the stand-in when the page reached each step of a file send. Installed once
// the script is in the page; the reports go straight to the server, past the page's own queue.
constexpr QStringView kTraceScript = uR"js((function () {
    if (window.__benchTrace) return;
    window.__benchTrace = true;
    var post = window.fetch.bind(window);
    var mark = function (step) {
        post("/api/event", { method: "POST", headers: { "Content-Type": "application/json" },
            body: JSON.stringify({ action: "benchTrace", step: step, at: Date.now() }) });
    };
    var send = window.WAPI.sendImage;
    window.WAPI.sendImage = function () {
        mark("enter");
        var result = send.apply(this, arguments);
        mark("return");
        return result;
    };
    var decode = window.atob;
    window.atob = function (text) {
        mark("decode");
        var bytes = decode(text);
        mark("decoded");
        return bytes;
    };
    window.fetch = function (url) {
        if (String(url).indexOf("/api/sent") >= 0) mark("upload");
        return post.apply(window, arguments);
    };
})();)js";

struct SendFigures {
    double totalMs = -1;         // call -> server holds the file
    double callMs = -1;          // inside SendFile: reading and encoding on the caller's thread
    double engineMs = -1;        // call -> the browser has been handed the script
    QMap<QString, double> steps; // page steps, ms since the call (with --trace)
    Memory::Reading before;
    Memory::Reading peak;
    double longestGapMs = 0;
};

class Bench {
public:
    Bench(TCEFConfig& runtime, TempInstall& install, SystemClock& clock)
        : m_runtime(runtime)
        , m_install(install)
        , m_clock(clock) {}

    bool start() {
        if (m_server.port() == 0)
            return fail("the stand-in server did not start");
        m_install.writeFile(u"enderecos.ini"_qs, m_server.addresses());
        m_engine = std::make_unique<TWhatsEngine>(m_runtime, m_clock, m_prompt, m_application,
                                                  makeFrmConsoleFactory(m_clock, m_runtime, m_prompt));
        if (!m_engine->InjectJS().Ready())
            return fail("the stand-in's script was not taken");
        m_engine->setFormQrCodeType(TFormQrCodeType::Ft_None);
        m_engine->Config().setAutoDelay(0);
        m_engine->AjustNumber().setLengthPhone(8);
        m_engine->AjustNumber().setDDIDefault(55);
        m_engine->OnGetQrCode = [this](QObject*, const TResultQRCodeClass& code) {
            m_qrCode = m_qrCode || !code.FAQrCodeImageStream.isEmpty();
        };
        m_engine->OnAfterInitialize = [this](QObject*) { m_initialized = true; };
        m_engine->OnGetMyNumber = [this](QObject*) { m_myNumber = true; };
        m_engine->OnDisconnectedBrute = [this](QObject*) { m_lost = true; };
        m_engine->OnErroAndWarning = [this](QObject*, const QString& error, const QString& info) {
            qCWarning(lcBench) << "engine error:" << error << info;
            m_errors = true;
        };
        return true;
    }

    // Start, QR code, scan, injection and initialisation, as in the program.
    bool logIn() {
        QElapsedTimer elapsed;
        elapsed.start();
        m_engine->FormQrCodeStart(false);
        if (!waitUntil([this] { return m_qrCode; }, 30000))
            return fail("no QR code");
        m_server.request(u"control/login"_qs, true);
        if (!waitUntil([this] { return m_initialized && m_myNumber; }, 40000))
            return fail("not logged in");
        figure("login_ms", double(elapsed.elapsed()));
        return true;
    }

    // What the logged-in engine keeps once it has settled: the median of a few seconds of samples,
    // and the proportional figure, which counts the libraries that the processes share only once.
    void idle(int settleSeconds) {
        const Memory::Reading resident = settledResident(settleSeconds);
        const Memory::Reading proportional = Memory::proportionalNow(::getpid());
        figure("settle_s", qint64(settleSeconds));
        figure("idle_rss_kib", resident.totalKiB);
        figure("idle_program_rss_kib", resident.programKiB);
        figure("idle_browser_rss_kib", resident.totalKiB - resident.programKiB);
        figure("idle_browser_processes", qint64(resident.browserProcesses));
        figure("idle_pss_kib", proportional.totalKiB);
    }

    // What stays resident once the sends are over and the engine has settled again: what the
    // sends left behind, in the program or in the browser, for a relay that sends all day.
    void afterSends(int settleSeconds) {
        const Memory::Reading resident = settledResident(settleSeconds);
        figure("after_sends_rss_kib", resident.totalKiB);
        figure("after_sends_program_rss_kib", resident.programKiB);
    }

    bool sendFiles(int sends, qsizetype bytes, std::chrono::milliseconds interval, bool trace) {
        if (trace && !installTrace())
            return false;
        const QString fileName = u"nota fiscal 2024-0611.pdf"_qs;
        QString sha256;
        {
            // Gone before the sends, so that the program's figures hold only what the engine keeps.
            const QByteArray file = pdfOfSize(bytes);
            m_install.writeFile(fileName, file);
            sha256 = QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex());
        }
        const int alreadySent = m_server.sentCount();

        std::vector<SendFigures> all;
        for (int n = 1; n <= sends; ++n) {
            SendFigures figures;
            if (!sendOnce(m_install.path(fileName), alreadySent + n, interval, figures))
                return false;
            const QJsonObject record = m_lastRecord;
            if (record.value(u"size").toInteger() != bytes || record.value(u"sha256").toString() != sha256)
                return fail("the server holds another file than the one sent");
            std::printf("send%d_ms=%.1f send%d_call_ms=%.1f send%d_engine_ms=%.1f send%d_peak_pss_kib=%lld\n",
                        n, figures.totalMs, n, figures.callMs, n, figures.engineMs, n,
                        static_cast<long long>(figures.peak.totalKiB));
            for (auto step = figures.steps.cbegin(); step != figures.steps.cend(); ++step)
                std::printf("send%d_at_%s_ms=%.1f\n", n, qPrintable(step.key()), step.value());
            all.push_back(figures);
            // The page lets go of the text it decoded before the next one comes.
            runEvents(3000);
        }

        std::vector<double> totals, calls, engines;
        const SendFigures* highest = &all.front();
        for (const SendFigures& figures : all) {
            totals.push_back(figures.totalMs);
            calls.push_back(figures.callMs);
            engines.push_back(figures.engineMs);
            if (figures.peak.totalKiB > highest->peak.totalKiB)
                highest = &figures;
        }
        figure("file_bytes", qint64(bytes));
        figure("sends", qint64(sends));
        figure("sendfile_ms", median(totals));
        figure("sendfile_max_ms", *std::max_element(totals.begin(), totals.end()));
        figure("sendfile_call_ms", median(calls));
        figure("sendfile_engine_ms", median(engines));
        figure("sendfile_page_ms", median(totals) - median(engines));
        figure("peak_pss_kib", highest->peak.totalKiB);
        figure("peak_program_pss_kib", highest->peak.programKiB);
        figure("peak_browser_pss_kib", highest->peak.totalKiB - highest->peak.programKiB);
        figure("before_send_pss_kib", highest->before.totalKiB);
        figure("sample_interval_ms", qint64(interval.count()));
        figure("longest_sample_gap_ms", highest->longestGapMs);
        return true;
    }

    // The orderly end of the session, as the program's exit takes it.
    void end() {
        if (!m_engine || !m_engine->FrmConsole() || m_engine->Status() == TStatusType::Inject_Destroy)
            return;
        try {
            m_engine->Disconnect();
        } catch (const std::exception& e) {
            qCWarning(lcBench) << "disconnect:" << e.what();
        }
        waitUntil([this] { return m_engine->FrmConsole() == nullptr; }, 10000);
    }

    bool lost() const { return m_lost; }

private:
    // The median of five seconds of samples taken after `settleSeconds` of running events.
    static Memory::Reading settledResident(int settleSeconds) {
        runEvents(settleSeconds * 1000);
        std::vector<double> totals;
        std::vector<double> programs;
        Memory::Reading last;
        for (int n = 0; n < 20; ++n) {
            last = Memory::residentNow(::getpid());
            totals.push_back(double(last.totalKiB));
            programs.push_back(double(last.programKiB));
            runEvents(250);
        }
        last.totalKiB = qint64(median(totals));
        last.programKiB = qint64(median(programs));
        return last;
    }

    bool sendOnce(const QString& path, int expectedSeq, std::chrono::milliseconds interval,
                  SendFigures& figures) {
        m_errors = false;
        Memory::PeakSampler sampler(::getpid(), interval, Memory::Measure::Proportional);
        // The sampler's first reading is the memory before the call.
        waitUntil([&sampler] { return sampler.samples() > 0; }, 1000);

        QElapsedTimer elapsed;
        const qint64 calledAt = QDateTime::currentMSecsSinceEpoch();
        elapsed.start();
        m_engine->SendFile(u"21998765432"_qs, path, u"Segue a nota fiscal."_qs);
        figures.callMs = double(elapsed.nsecsElapsed()) / 1e6;
        // The send runs from the event loop; once the engine holds no command any more, the
        // script has been handed to the browser.
        while (m_engine->commandsInFlight() > 0 && elapsed.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        figures.engineMs = double(elapsed.nsecsElapsed()) / 1e6;
        if (m_errors)
            return fail("the engine refused the file");

        const QJsonObject sent = m_server.request(
            QStringLiteral("control/sent?min=%1&timeout=60000").arg(expectedSeq), false, 65000);
        QJsonObject record;
        for (const QJsonValue value : sent.value(u"messages").toArray())
            if (value.toObject().value(u"seq").toInt() == expectedSeq)
                record = value.toObject();
        if (record.isEmpty())
            return fail("the file never reached the server");
        figures.totalMs = double(record.value(u"at").toInteger() - calledAt);
        if (m_traced) {
            const QJsonObject events = m_server.request(u"control/events?action=benchTrace"_qs, false);
            for (const QJsonValue value : events.value(u"events").toArray()) {
                const QJsonObject event = value.toObject();
                const qint64 at = event.value(u"at").toInteger();
                if (at >= calledAt)
                    figures.steps.insert(event.value(u"step").toString(), double(at - calledAt));
            }
        }
        // The page may still hold its copies for a moment after the upload.
        runEvents(500);
        sampler.stop();
        figures.before = sampler.first();
        figures.peak = sampler.peak();
        figures.longestGapMs = sampler.longestGapMs();
        m_lastRecord = record;
        return true;
    }

    bool installTrace() {
        auto* console = dynamic_cast<TFrmConsole*>(m_engine->FrmConsole());
        if (!console)
            return fail("no browser console to trace");
        console->ExecuteJS(kTraceScript.toString(), TRunMode::Direct);
        m_traced = true;
        return true;
    }

    bool fail(const char* why) {
        qCCritical(lcBench) << "cannot run:" << why;
        return false;
    }

    TCEFConfig& m_runtime;
    TempInstall& m_install;
    SystemClock& m_clock;
    WhatsAppStandIn m_server;
    LoggingPrompt m_prompt{lcBench()};
    QuietEngineApplication m_application;
    std::unique_ptr<TWhatsEngine> m_engine;
    QJsonObject m_lastRecord;
    bool m_qrCode = false;
    bool m_initialized = false;
    bool m_myNumber = false;
    bool m_lost = false;
    bool m_errors = false;
    bool m_traced = false;
};

} // namespace

int main(int argc, char** argv) {
    // As in the program: the browser runtime's switches are in place before the application object.
    SystemClock clock;
    TempInstall install;
    TCEFConfig runtime(clock, install.path(u"Parlomat.exe"_qs));
    if (!runtime.StartMainProcess()) {
        std::fprintf(stderr, "cannot run: the browser runtime did not start\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Sends a large file through the engine on the real browser."_qs);
    parser.addHelpOption();
    const QCommandLineOption settle(u"settle"_qs, u"Seconds to settle before the idle figure."_qs, u"s"_qs,
                                    u"15"_qs);
    const QCommandLineOption sends(u"sends"_qs, u"Files to send, one after the other."_qs, u"n"_qs, u"5"_qs);
    const QCommandLineOption megabytes(u"megabytes"_qs, u"Size of the file in MiB."_qs, u"n"_qs, u"20"_qs);
    // Proportional figures are read from the kernel's walk over each browser process's address
    // space: sampled too often, the sampler itself slows the send it measures.
    const QCommandLineOption interval(u"interval"_qs, u"Milliseconds between two memory samples."_qs,
                                      u"ms"_qs, u"100"_qs);
    const QCommandLineOption trace(u"trace"_qs, u"Report the page's steps of each send."_qs);
    parser.addOptions({settle, sends, megabytes, interval, trace});
    parser.process(app);
    const int settleSeconds = std::max(0, parser.value(settle).toInt());
    const int sendCount = std::max(1, parser.value(sends).toInt());
    const qsizetype bytes = qsizetype(std::max(1, parser.value(megabytes).toInt())) * 1024 * 1024;
    const auto sampleEvery = std::chrono::milliseconds(std::max(1, parser.value(interval).toInt()));

    Bench bench(runtime, install, clock);
    const bool ran = bench.start() && bench.logIn();
    if (ran)
        bench.idle(settleSeconds);
    const bool sent = ran && bench.sendFiles(sendCount, bytes, sampleEvery, parser.isSet(trace));
    if (sent)
        bench.afterSends(settleSeconds);
    const bool lost = bench.lost();
    bench.end();
    std::fflush(stdout);
    if (lost) {
        std::fprintf(stderr, "cannot run: the session was lost on the way\n");
        return 1;
    }
    return sent ? 0 : 1;
}
