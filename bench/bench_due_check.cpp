// The due-today check walks the whole receivables export on every check tick. Its cost is set
// against the plainest full scan of the same file, `grep -c '|'`, measured in the same run so that
// the disk cache and the machine are the same for both.
#include "ExportFileMaker.h"

#include "notifier/core/ExportFiles.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int kLines = 1'000'000;
// Header, records, closing empty line.
constexpr int kRecords = kLines - 2;

struct Dataset {
    QTemporaryDir dir;
    QString path;
    QDate today = QDate::currentDate();
};

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Processor time of the children reaped so far.
double childrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall time of one `grep -c '|' file`, in seconds, or a negative value when grep failed.
double grepSeconds(const QString& path, qint64* matches) {
    QProcess grep;
    QElapsedTimer clock;
    clock.start();
    grep.start(QStringLiteral("grep"), {QStringLiteral("-c"), QStringLiteral("|"), path});
    if (!grep.waitForFinished(60'000) || grep.exitCode() != 0)
        return -1;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    *matches = grep.readAllStandardOutput().trimmed().toLongLong();
    return seconds;
}

void dueCheck(benchmark::State& state, const Dataset& data) {
    std::vector<double> checkTimes, grepTimes, checkCpu, grepCpu;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        const int count = countDueToday(data.path, data.today);
        checkCpu.push_back(threadCpuSeconds() - cpuStart);
        checkTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (count != kRecords + 1) {
            state.SkipWithError("countDueToday gave a wrong count");
            return;
        }
        // grep runs between the checks, off the clock, so both see the same warm cache.
        state.PauseTiming();
        qint64 matches = 0;
        const double childrenBefore = childrenCpuSeconds();
        const double g = grepSeconds(data.path, &matches);
        grepCpu.push_back(childrenCpuSeconds() - childrenBefore);
        state.ResumeTiming();
        if (g < 0 || matches != kRecords + 1) {
            state.SkipWithError("grep failed");
            return;
        }
        grepTimes.push_back(g);
    }
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    // Each check is paired with the grep run right after it, so that a busy machine slows both.
    std::vector<double> ratios, cpuRatios;
    for (size_t i = 0; i < grepTimes.size(); ++i) {
        ratios.push_back(checkTimes[i] / grepTimes[i]);
        cpuRatios.push_back(checkCpu[i] / std::max(grepCpu[i], 1e-6));
    }
    if (ratios.empty())
        return;
    state.counters["check_ms"] = median(checkTimes) * 1e3;
    state.counters["grep_ms"] = median(grepTimes) * 1e3;
    state.counters["ratio"] = median(ratios);
    // Processor time of both sides: steadier than wall time when the machine is busy.
    state.counters["check_cpu_ms"] = median(checkCpu) * 1e3;
    state.counters["grep_cpu_ms"] = median(grepCpu) * 1e3;
    state.counters["cpu_ratio"] = median(cpuRatios);
    state.counters["lines"] = kLines;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    Dataset data;
    data.path = data.dir.filePath(QStringLiteral("ContasaReceb.txt"));
    if (!data.dir.isValid() || !writeReceivablesExport(data.path, data.today, kRecords)) {
        std::fprintf(stderr, "cannot write the export file\n");
        return 1;
    }
    // Both contenders read from the page cache.
    qint64 warm = 0;
    grepSeconds(data.path, &warm);

    benchmark::RegisterBenchmark("countDueToday/1M_lines", dueCheck, std::cref(data))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
