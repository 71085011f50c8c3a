// The settings window's cost: the first show() until the window has painted, a later show() of
// the hidden window, and the resident memory the window adds once shown.
//
//   xvfb-run -a bench_settings                       on an X server (the figures to report)
//   QT_QPA_PLATFORM=offscreen bench_settings         without one
#include "platform/QtMainQueue.h"
#include "prefs/Prefs.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindowController.h"

#include "MemoryStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace velmora;

namespace {

long residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Counts the window's own paints.
class PaintWatch : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Shows the window and runs the event loop until it has painted; seconds taken.
double showUntilPainted(SettingsWindowController& controller, PaintWatch& watch) {
    QElapsedTimer timer;
    timer.start();
    const int before = watch.paints;
    controller.show();
    // show() paints nothing by itself: the window paints once the event loop runs.
    controller.window()->installEventFilter(&watch);
    while (watch.paints == before && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return timer.nsecsElapsed() / 1e9;
}

struct Rig {
    test::MemoryStore store;
    Prefs prefs{store};
    QTemporaryDir config;
    SettingsWindowController controller{prefs, QtMainQueue::shared(), SettingsHooks{},
                                        LoginItem("/usr/bin/velmora", config.filePath("v.desktop"))};
    PaintWatch watch;
};

void BM_FirstShowToPainted(benchmark::State& state) {
    for (auto _ : state) {
        const long before = residentBytes();
        Rig rig;
        const double seconds = showUntilPainted(rig.controller, rig.watch);
        state.SetIterationTime(seconds);
        state.counters["rss_added_MB"] = double(residentBytes() - before) / (1024 * 1024);
        if (rig.watch.paints == 0) state.SkipWithError("the window never painted");
    }
}
// Once per process: only the first window pays for fonts, styles and symbol renders.
BENCHMARK(BM_FirstShowToPainted)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ShowAgainToPainted(benchmark::State& state) {
    Rig rig;
    showUntilPainted(rig.controller, rig.watch);
    for (auto _ : state) {
        rig.controller.window()->hide();
        state.SetIterationTime(showUntilPainted(rig.controller, rig.watch));
    }
}
BENCHMARK(BM_ShowAgainToPainted)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
