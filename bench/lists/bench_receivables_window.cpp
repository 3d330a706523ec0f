// The receivables window reads the whole export every time it is opened: a 100,000-row file must
// be on the screen in under a second, and paging through it must stay smooth. Runs on the
// offscreen platform unless another one is chosen.
#include "ExportFileMaker.h"

#include "common/platform/Clock.h"
#include "common/platform/Prompt.h"
#include "notifier/lists/ListContext.h"
#include "notifier/lists/TfrmContasReceber.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRecords = 100'000;

class SilentPrompt final : public Prompt {
public:
    void message(Icon, const QString&, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool ask(const QString&, const QString&, Icon, Answer) override { return false; }
};

struct Setup {
    QString folder;
    SystemClock clock;
    SilentPrompt prompt;
    QStringList mCarta;

    ListContext context() {
        return ListContext{
            folder, folder + u"EnvioWhats/", folder + u"Cartas/WhatsAPP/", mCarta, clock, prompt, {}};
    }
};

// Opening from the menu: a new window reads the file when shown, and its first picture is drawn.
void openWindow(benchmark::State& state, Setup* setup) {
    for (auto _ : state) {
        TfrmContasReceber window(setup->context());
        window.openList();
        const QPixmap picture = window.grab();
        if (window.list().model().rowCount() != kRecords || picture.isNull()) {
            state.SkipWithError("the window did not show the whole file");
            return;
        }
        benchmark::DoNotOptimize(picture.cacheKey());
    }
    state.counters["rows"] = kRecords;
}

// One page down through the list, the grid redrawn each time.
void pageDown(benchmark::State& state, Setup* setup) {
    TfrmContasReceber window(setup->context());
    window.openList();
    QScrollBar* bar = window.grid()->verticalScrollBar();
    for (auto _ : state) {
        if (bar->value() >= bar->maximum())
            bar->setValue(0);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        const QPixmap picture = window.grid()->viewport()->grab();
        benchmark::DoNotOptimize(picture.cacheKey());
    }
}

// A jump to the other end of the list.
void jumpToEnd(benchmark::State& state, Setup* setup) {
    TfrmContasReceber window(setup->context());
    window.openList();
    QScrollBar* bar = window.grid()->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() == 0 ? bar->maximum() : 0);
        const QPixmap picture = window.grid()->viewport()->grab();
        benchmark::DoNotOptimize(picture.cacheKey());
    }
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
    if (!dir.isValid() ||
        !writeReceivablesExport(setup.folder + u"ContasaReceb.txt", QDate::currentDate(), kRecords)) {
        std::fprintf(stderr, "cannot write the export file\n");
        return 1;
    }
    benchmark::RegisterBenchmark("receivablesWindow/open_100k_rows", openWindow, &setup)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3.0);
    benchmark::RegisterBenchmark("receivablesWindow/page_down_100k_rows", pageDown, &setup)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("receivablesWindow/jump_to_end_100k_rows", jumpToEnd, &setup)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
