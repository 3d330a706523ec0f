// The intake looks into the hand-off folder every six seconds for as long as the relay runs. A
// folder that has filled up with files nobody takes (other programs' leftovers, renamed letters)
// must not make each look expensive: one tick over 10,000 such files has to stay under 20 ms.
// The tick is the relay window's own, on the offscreen platform unless another one is chosen.
#include "IdleRelayEngine.h"
#include "bench/LoggingPrompt.h"
#include "common/platform/Clock.h"
#include "relay/app/TfrmPrincipalWS.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kFiles = 10'000;

Q_LOGGING_CATEGORY(lcBench, "qorva.bench.relay")

// Names that come close to the masks without matching any: the right prefixes with other
// extensions, the right extension with other prefixes, and plain leftovers.
QString strayName(int n) {
    const QString number = QString::number(n).rightJustified(5, u'0');
    switch (n % 4) {
    case 0:
        return u"ANIVER11987" + number + u".ini.bak";
    case 1:
        return u"CONTAS11987" + number + u".txt";
    case 2:
        return u"ArquivoEnvio_CAIXA01_maria_" + number + u".pdf";
    default:
        return u"NotaFiscal" + number + u".ini";
    }
}

bool fillHandOffFolder(const QString& folder) {
    if (!QDir().mkpath(folder + u"Enviados") || !QDir().mkpath(folder + u"NaoEnviados"))
        return false;
    for (int n = 0; n < kFiles; ++n) {
        QFile file(folder + strayName(n));
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
            return false;
    }
    return true;
}

struct Setup {
    QString folder;
    SystemClock clock;
    LoggingPrompt prompt{lcBench()};
    IdleRelayEngine engine;
};

void intakeTick(benchmark::State& state, Setup* setup) {
    TfrmPrincipalWS::Processes processes{[](const QString&) { return 1; }, [] { return ProcessTable(); }};
    TfrmPrincipalWS window(setup->folder, setup->engine, setup->clock, setup->prompt, processes);
    for (auto _ : state)
        window.tmrVerificaArquivosTimer();
    if (setup->engine.sends != 0 || !window.tmrVerificaArquivos().isActive())
        state.SkipWithError("the tick took a file in or did not reopen the intake");
    state.counters["files"] = kFiles;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir dir;
    Setup setup;
    setup.folder = dir.path() + u'/';
    if (!dir.isValid() || !fillHandOffFolder(setup.folder + u"EnvioWhats/") ||
        !QFile(setup.folder + u"libcef.dll").open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot lay out the hand-off folder\n");
        return 1;
    }
    benchmark::RegisterBenchmark("intakeTick/10k_stray_files", intakeTick, &setup)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
