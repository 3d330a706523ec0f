// The receivables window loads the whole export each time it is shown.
#include "ExportFileMaker.h"

#include "notifier/core/ExportFiles.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>

namespace {

// Both the export written in main and the check in loadAll use this count, so the two stay in step
// when it changes.
constexpr int kRecords = 100'000;

void loadAll(benchmark::State& state, const QString& path) {
    for (auto _ : state) {
        const auto list = loadReceivables(path);
        // Every record in the file is dated today. So a missing list, or one whose length is not
        // 100,000, ends the benchmark with an error instead of timing a faulty load.
        if (!list || list->records.size() != kRecords) {
            state.SkipWithError("loadReceivables gave a wrong list");
            return;
        }
        benchmark::DoNotOptimize(list->records.constData());
    }
    state.counters["records"] = kRecords;
    // kIsIterationInvariantRate multiplies the value by the iteration count and divides by the
    // elapsed time. 100,000 records loaded in 50 ms each gives 2,000,000 records per second.
    state.counters["records_per_s"] =
        benchmark::Counter(double(kRecords), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ContasaReceb.txt"));
    // With no usable temporary folder or a failed write, the program exits with 1 before any
    // benchmark is registered.
    if (!dir.isValid() || !writeReceivablesExport(path, QDate::currentDate(), kRecords)) {
        std::fprintf(stderr, "cannot write the export file\n");
        return 1;
    }
    benchmark::RegisterBenchmark("loadReceivables/100k_records", loadAll, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
