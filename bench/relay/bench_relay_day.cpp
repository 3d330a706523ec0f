// A shop's busy day through the real relay: the relay's main window with its intake, queue and send
// loop, the real engine on the real browser, against the WhatsApp Web stand-in. 2,000 letters and
// 200 documents (each with an XML and a PDF of 50 to 500 KiB) go through one after the other, the
// relay's ticks fired as soon as the page has taken the previous send. Every 100 messages the
// proportional memory (PSS) of the program with its browser processes is sampled.
//
// Needs a display (run it under xvfb-run -a). Prints key=value figures and one "sample" line per
// 100 messages, the page's JavaScript heap beside the memory (see pageHeapKiB()); writes the samples
// as CSV and a small plot (PNG) into the folder given with --out. Exits 1 when it could not run or a
// message went missing or twice, 2 when the memory grew by more than 10 % between message 300 and
// the last.
//
// Usage: bench_relay_day [--letters n] [--documents n] [--recipients n] [--known] [--out folder]
//
// By default every message goes to a customer of its own, so the page gains a chat per message, as
// WhatsApp Web does for a new contact, and the relay asks the page for each new number's account
// before its first message; --recipients n sends to n customers over and over. With --known, every
// number's account is known before the run, so no message waits for a check.
#include "bench/LoggingPrompt.h"
#include "bench/engine/ProcessTreeMemory.h"

#include "QuietEngineApplication.h"
#include "TempInstall.h"
#include "WhatsAppStandIn.h"

#include "common/platform/Clock.h"
#include "common/platform/Timer.h"
#include "common/text/HandOffFiles.h"
#include "common/text/TextRoutines.h"
#include "relay/TWhatsEngineRelayAdapter.h"
#include "relay/app/TfrmPrincipalWS.h"
#include "relay/browser/TFrmConsole.h"
#include "relay/browser/TFrmConsoleAdapter.h"
#include "relay/devtools/DevToolsSession.h"
#include "relay/engine/TCEFConfig.h"
#include "relay/engine/TWhatsEngine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>

#include <cstdio>
#include <vector>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcBench, "qorva.bench.relay")

namespace {

namespace Memory = ProcessTreeMemory;

// The relay's clock, driven by the benchmark: its timers fire only when the benchmark fires them,
// and its waits take no time (the events still run), so the relay goes as fast as the page allows.
// The engine keeps the system clock.
class DrivenClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(m_skipped); }
    void wait(int ms) override {
        m_skipped += ms;
        QCoreApplication::processEvents();
    }
    void timerStarted(Timer&) override {}
    void timerStopped(Timer&) override {}

private:
    qint64 m_skipped = 0;
};

QByteArray incompressible(qsizetype bytes, quint32 seed, const QByteArray& head) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), bytes / qsizetype(sizeof(quint32)));
    std::copy(head.cbegin(), head.cend(), data.begin());
    return data;
}

struct Sample {
    int messages;
    double seconds;
    qint64 totalKiB;
    qint64 programKiB;
    qint64 pageHeapKiB;
};

void writePlot(const std::vector<Sample>& samples, const QString& path) {
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QRect area(60, 20, 560, 300);
    painter.drawRect(area);
    qint64 top = 1;
    for (const Sample& s : samples)
        top = std::max(top, s.totalKiB);
    top = top * 11 / 10;
    const int last = std::max(1, samples.back().messages);
    const auto point = [&](int messages, qint64 kib) {
        return QPointF(area.left() + double(messages) / last * area.width(),
                       area.bottom() - double(kib) / double(top) * area.height());
    };
    for (const auto& [kib, colour] :
         {std::pair{&Sample::totalKiB, Qt::blue}, {&Sample::programKiB, Qt::darkGreen}}) {
        painter.setPen(QPen(colour, 2));
        for (size_t i = 1; i < samples.size(); ++i)
            painter.drawLine(point(samples[i - 1].messages, samples[i - 1].*kib),
                             point(samples[i].messages, samples[i].*kib));
    }
    painter.setPen(Qt::black);
    painter.drawText(QPointF(area.left(), 14),
                     QStringLiteral("PSS (MiB) over messages: blue = relay + browser, green = relay"));
    for (int i = 0; i <= 4; ++i) {
        const qint64 kib = top * i / 4;
        painter.drawText(QPointF(4, point(0, kib).y() + 4), QString::number(kib / 1024));
        const int messages = last * i / 4;
        painter.drawText(QPointF(point(messages, 0).x() - 12, area.bottom() + 18), QString::number(messages));
    }
    painter.end();
    image.save(path);
}

// The JavaScript heap the console's page uses, in KiB, or -1 when there is no page to ask. The
// browser rounds the figure unless started with --enable-precise-memory-info, and the page collects
// its garbage first when started with --js-flags=--expose-gc. Waits for the page's answer with the
// event loop running.
qint64 pageHeapKiB() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* console = qobject_cast<TFrmConsole*>(widget);
        DevToolsSession* page = console ? console->session().pageSession() : nullptr;
        if (!page)
            continue;
        qint64 bytes = -1;
        bool answered = false;
        // As it stands, garbage included: a collection forced here would hide what the relay
        // leaves to the browser.
        page->call(u"Runtime.getHeapUsage"_qs, {}, [&](const DevToolsReply& reply) {
            bytes = reply.ok() ? qint64(reply.result.value(u"usedSize").toDouble()) : -1;
            answered = true;
        });
        QElapsedTimer waited;
        waited.start();
        while (!answered && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return bytes < 0 ? -1 : bytes / 1024;
    }
    return -1;
}

class Day {
public:
    Day(TempInstall& install, TCEFConfig& runtime, SystemClock& engineClock)
        : m_install(install)
        , m_prompt(lcBench())
        , m_engine(runtime, engineClock, m_prompt, m_application,
                   makeFrmConsoleFactory(engineClock, runtime, m_prompt))
        , m_adapter(m_engine, engineClock) {
        // The engine's random spacing before each send is chosen, not spent working.
        m_engine.Config().setAutoDelay(0);
        m_engine.Loaded();
    }

    bool run(int letters, int documents, int recipients, bool known, const QString& out) {
        if (!m_laidOut)
            return fail("the stand-in server did not start");
        TfrmPrincipalWS window(m_install.folder(), m_adapter, m_clock, m_prompt,
                               {[](const QString&) { return 1; }, [] { return ProcessTable{ProcessRow{}}; }});
        window.intake().setErrorFolder(m_install.path(u"logs/"_qs));
        if (!window.FormCreate())
            return fail("the relay did not start");
        window.inicia().fire();
        if (!m_server.request(u"control/state?until=qr&timeout=60000"_qs, false, 70000)
                 .value(u"waited")
                 .toBool())
            return fail("no QR code");
        m_server.request(u"control/login"_qs, true);
        if (!waitUntil([&] { return window.mensagem().isActive(); }, 60000))
            return fail("not logged in");
        window.mensagem().fire();
        if (!m_server.request(u"control/sent?min=1&timeout=30000"_qs, false).value(u"waited").toBool())
            return fail("no connected notice");

        const int total = letters + documents;
        const int every = documents > 0 ? std::max(1, total / documents) : total + 1;
        if (known) {
            for (int n = 1; n <= total; ++n) {
                const int customer = 30000000 + (recipients > 0 ? n % recipients : n);
                for (const char* area : {"11", "21"})
                    window.accounts().remember(
                        QLatin1StringView(area) + QString::number(customer),
                        u"55"_qs + QLatin1StringView(area) + u"%1@c.us"_qs.arg(customer), m_clock.now());
            }
        }
        QElapsedTimer elapsed;
        elapsed.start();
        std::vector<Sample> samples;
        int documentsSent = 0;
        qint64 fileBytes = 0;
        for (int n = 1; n <= total; ++n) {
            const bool document = documentsSent < documents && n % every == 0;
            // Each message to a customer of its own, or the same few customers over and over.
            const int customer = 30000000 + (recipients > 0 ? n % recipients : n);
            const QString to = document ? u"5521%1@c.us"_qs.arg(customer) : u"5511%1@c.us"_qs.arg(customer);
            const int before = m_expected.value(to);
            if (document) {
                ++documentsSent;
                const QString xml = m_install.path(u"docs/nota %1.xml"_qs.arg(n));
                const QString pdf = m_install.path(u"docs/nota %1.pdf"_qs.arg(n));
                const qsizetype pdfBytes =
                    50 * 1024 + qsizetype(QRandomGenerator::global()->bounded(450 * 1024));
                writeFile(xml, "<?xml version=\"1.0\"?><nfeProc><nNF>" + QByteArray::number(n) +
                                   "</nNF></nfeProc>");
                writeFile(pdf, incompressible(pdfBytes, quint32(n), "%PDF-1.4\n"));
                fileBytes += pdfBytes;
                m_expectedFiles.insert(QFileInfo(xml).fileName());
                m_expectedFiles.insert(QFileInfo(pdf).fileName());
                const QStringList lines = HandOff::documentFileLines(
                    {u"(21) %1"_qs.arg(customer), u"Documento %1;Segue a nota."_qs.arg(n), xml, pdf});
                m_install.writeFile(u"EnvioWhats/ArquivoEnvio_BENCH_loja_%1.ini"_qs.arg(n), ansiLines(lines));
            } else {
                m_install.writeFile(u"EnvioWhats/ANIVER11%1.ini"_qs.arg(customer),
                                    ansiLines({u"Feliz aniversário, cliente %1!"_qs.arg(n), QString()}));
            }
            if (!window.tmrVerificaArquivos().isActive())
                return fail("the intake was not running");
            window.tmrVerificaArquivos().fire();
            m_expected[to] = before + (document ? 3 : 1);
            if (!waitFor(to, before + 1))
                return fail("message " + QByteArray::number(n) + " never reached the page");
            for (int attachment = 2; document && attachment <= 3; ++attachment) {
                if (!window.filamensagem().isActive())
                    return fail("the send loop was not running");
                window.filamensagem().fire();
                if (!waitFor(to, before + attachment))
                    return fail("an attachment of message " + QByteArray::number(n) +
                                " never reached the page");
            }
            if (n % 100 == 0) {
                const Memory::Reading now = Memory::proportionalNow(::getpid());
                samples.push_back(
                    {n, elapsed.elapsed() / 1000.0, now.totalKiB, now.programKiB, pageHeapKiB()});
                std::printf("sample messages=%d seconds=%.1f pss_kib=%lld program_pss_kib=%lld "
                            "browser_processes=%d page_heap_kib=%lld\n",
                            n, samples.back().seconds, static_cast<long long>(now.totalKiB),
                            static_cast<long long>(now.programKiB), int(now.browserProcesses),
                            static_cast<long long>(samples.back().pageHeapKiB));
                std::fflush(stdout);
            }
        }
        const double seconds = elapsed.elapsed() / 1000.0;
        window.finishProgram();

        // Every file filed as sent, every text and attachment taken exactly once.
        const int filed = int(QDir(m_install.path(u"EnvioWhats/Enviados"_qs)).entryList(QDir::Files).size());
        const QJsonArray sent =
            m_server.request(u"control/sent"_qs, false, 60000).value(u"messages").toArray();
        QMap<QString, int> texts;
        QMap<QString, int> files;
        for (const QJsonValue record : sent) {
            if (record[u"kind"].toString() == u"file")
                ++files[record[u"fileName"].toString()];
            else
                ++texts[record[u"text"].toString()];
        }
        const int twice = int(std::count_if(texts.cbegin(), texts.cend(), [](int c) { return c != 1; })) +
                          int(std::count_if(files.cbegin(), files.cend(), [](int c) { return c != 1; }));
        std::printf("messages=%d letters=%d documents=%d\n", total, letters, documentsSent);
        std::printf("filed_sent=%d texts_received=%d files_received=%d sent_more_than_once=%d\n", filed,
                    int(texts.size()), int(files.size()), twice);
        std::printf("pdf_bytes=%lld run_s=%.1f messages_per_minute=%.1f sends_per_minute=%.1f\n",
                    static_cast<long long>(fileBytes), seconds, total / seconds * 60,
                    sent.size() / seconds * 60);
        // Letters to the same customer share a name: filed once, then as "-2", then deleted.
        QStringList left = QDir(m_install.path(u"EnvioWhats"_qs)).entryList(QDir::Files);
        left.removeIf([](const QString& name) { return !HandOff::messageKindOf(name); });
        const bool allFiled = recipients > 0 ? left.isEmpty() : filed == total;
        if (!allFiled || texts.size() != total + 1 ||
            QSet<QString>(files.keyBegin(), files.keyEnd()) != m_expectedFiles || twice != 0)
            return fail("a message went missing or went twice");

        const auto at = [&](int messages) {
            const auto it = std::find_if(samples.begin(), samples.end(),
                                         [&](const Sample& s) { return s.messages >= messages; });
            return it == samples.end() ? samples.back() : *it;
        };
        const Sample from = at(300);
        const Sample to = samples.back();
        const double growth = 100.0 * double(to.totalKiB - from.totalKiB) / double(from.totalKiB);
        std::printf(
            "pss_at_%d_kib=%lld pss_at_%d_kib=%lld growth_percent=%.1f peak_pss_kib=%lld\n", from.messages,
            static_cast<long long>(from.totalKiB), to.messages, static_cast<long long>(to.totalKiB), growth,
            static_cast<long long>(
                std::max_element(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
                    return a.totalKiB < b.totalKiB;
                })->totalKiB));
        if (!out.isEmpty()) {
            QDir().mkpath(out);
            QFile csv(out + u"/relay_day.csv"_qs);
            if (csv.open(QIODevice::WriteOnly)) {
                csv.write("messages,seconds,pss_kib,program_pss_kib,page_heap_kib\n");
                for (const Sample& s : samples)
                    csv.write(QStringLiteral("%1,%2,%3,%4,%5\n")
                                  .arg(s.messages)
                                  .arg(s.seconds)
                                  .arg(s.totalKiB)
                                  .arg(s.programKiB)
                                  .arg(s.pageHeapKiB)
                                  .toLatin1());
            }
            writePlot(samples, out + u"/relay_day.png"_qs);
        }
        m_growthExceeded = growth > 10.0;
        return true;
    }

    bool growthExceeded() const { return m_growthExceeded; }

private:
    bool layOut() {
        for (const char* folder : {"EnvioWhats/Enviados", "EnvioWhats/NaoEnviados", "docs", "logs"})
            QDir().mkpath(m_install.path(QString::fromLatin1(folder)));
        m_install.writeFile(u"libcef.dll"_qs, {});
        m_install.writeFile(u"enderecos.ini"_qs, m_server.addresses());
        return m_server.port() != 0;
    }
    bool waitFor(const QString& to, int count) {
        return m_server
            .request(u"control/sent?to="_qs + to + u"&min="_qs + QString::number(count) +
                         u"&timeout=60000"_qs,
                     false, 70000)
            .value(u"waited")
            .toBool();
    }
    void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    static bool fail(const QByteArray& why) {
        std::fprintf(stderr, "cannot run: %s\n", why.constData());
        return false;
    }

    TempInstall& m_install;
    WhatsAppStandIn m_server;
    bool m_laidOut = layOut(); // before the engine, which fetches its script at once
    DrivenClock m_clock;
    LoggingPrompt m_prompt;
    QuietEngineApplication m_application;
    TWhatsEngine m_engine;
    TWhatsEngineRelayAdapter m_adapter;
    QSet<QString> m_expectedFiles;
    QMap<QString, int> m_expected; // sends expected per destination so far
    bool m_growthExceeded = false;
};

} // namespace

int main(int argc, char** argv) {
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
    parser.addHelpOption();
    const QCommandLineOption letters(u"letters"_qs, u"Letters to send."_qs, u"n"_qs, u"2000"_qs);
    const QCommandLineOption documents(u"documents"_qs, u"Documents to send."_qs, u"n"_qs, u"200"_qs);
    const QCommandLineOption recipients(u"recipients"_qs, u"Customers the messages go to; 0: one each."_qs,
                                        u"n"_qs, u"0"_qs);
    const QCommandLineOption known(u"known"_qs, u"Every number's account is known before the run."_qs);
    const QCommandLineOption out(u"out"_qs, u"Folder for the CSV and the plot."_qs, u"folder"_qs);
    parser.addOptions({letters, documents, recipients, known, out});
    parser.process(app);

    Day day(install, runtime, clock);
    if (!day.run(std::max(0, parser.value(letters).toInt()), std::max(0, parser.value(documents).toInt()),
                 std::max(0, parser.value(recipients).toInt()), parser.isSet(known), parser.value(out)))
        return 1;
    std::fflush(stdout);
    return day.growthExceeded() ? 2 : 0;
}
