// The command that sends a 20 MB file carries the whole file as base64 inside one script text. It
// is built on the user-interface thread, so it must be quick, and with files this size every copy
// of the data counts: the builder reserves the script once and writes the base64 straight into it.
//
// Copies are counted from the process's peak resident size: the peak is reset just before one
// build, and what the build added on top of the base64 text it was given, divided by the size of
// that text, is the number of extra copies alive at the worst moment.
#include "CountingConsole.h"

#include "relay/engine/CommandCatalogue.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <cstdio>

namespace {

constexpr qsizetype kFileBytes = 20 * 1024 * 1024;

// The base64 text of a 20 MB file, as the engine hands it over (data address prefix, 76-character
// lines, as a mail-style encoder writes them).
QString fileAsBase64() {
    QByteArray bytes(kFileBytes, Qt::Uninitialized);
    QRandomGenerator generator(2024);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    const QByteArray encoded = bytes.toBase64();
    bytes.clear();
    bytes.squeeze();
    QString text = QStringLiteral("data:application/pdf;base64,");
    text.reserve(text.size() + encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        text += QLatin1StringView(encoded.constData() + i, std::min<qsizetype>(76, encoded.size() - i));
        text += QStringLiteral("\r\n");
    }
    return text;
}

long statusKib(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted(field);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

void SendBase64Of20MB(benchmark::State& state) {
    const QString base64 = fileAsBase64();
    const double dataKib = double(base64.size()) * sizeof(QChar) / 1024.0;
    CountingConsole host;
    CommandCatalogue catalogue(host, host.notices);
    const QString number = QStringLiteral("5511987654321@c.us");
    const QString fileName = QStringLiteral("/home/loja/notas/nota fiscal 123.pdf");
    const QString text = QStringLiteral("Segue a nota fiscal.\r\nObrigado!");

    // One build measured for memory, with the previous script gone.
    double extraCopies = -1;
    if (resetPeak()) {
        const long before = statusKib("VmRSS:");
        catalogue.SendBase64(base64, number, fileName, text);
        const long peak = statusKib("VmHWM:");
        extraCopies = double(peak - before) / dataKib;
        host.lastScript.clear();
    }

    for (auto _ : state) {
        catalogue.SendBase64(base64, number, fileName, text);
        benchmark::DoNotOptimize(host.lastScript.constData());
        state.PauseTiming();
        host.lastScript.clear(); // the browser has taken it
        state.ResumeTiming();
    }
    state.counters["data_MiB"] = dataKib / 1024.0;
    // The given text, plus what the build added at its peak.
    state.counters["copies_alive"] = extraCopies < 0 ? -1 : 1.0 + extraCopies;
}

BENCHMARK(SendBase64Of20MB)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
