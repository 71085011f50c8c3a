// What a view reads many times per frame: the derived values, with three activities and a
// measured menu-bar room so that every rule runs.
#include "notch/NotchModel.h"

#include "FakeCameraDevices.h"
#include "ManualMainQueue.h"
#include "MemoryStore.h"
#include "NowPlayingFakes.h"
#include "nowplaying/NowPlayingService.h"
#include "prefs/Prefs.h"
#include "status/StatusMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velmora;
using namespace velmora::test;

// Times the derived getters of one notch model whose inputs stay fixed while the loop runs. Fakes
// supply a running camera, a present screen and a playing track; both monitors are switched on,
// the media service is started before the launcher's line is written, and the queue is then
// advanced. Only the getters sit inside the timed loop, so the setup costs nothing in the result.
static void BM_DerivedValuesPerFrame(benchmark::State& state) {
    QTemporaryDir dir;
    ManualMainQueue queue;
    MemoryStore store;
    Prefs prefs(store);
    FakeLauncher launcher;
    FakeCatalogue catalogue;
    FakeProcesses processes;
    const BundlePaths paths = makeAdapterBundle(dir.path());
    NowPlayingService media(queue, prefs, store, launcher, catalogue, paths, processes);
    FakeCameraDevices cameras;
    cameras.devices = std::vector<CameraDevices::DeviceId>{1};
    cameras.running.insert(1);
    FakeScreenWatcher screen;
    screen.present = true;
    StatusMonitor status(queue, cameras, screen);
    status.setCameraMonitoring(true);
    status.setScreenMonitoring(true);
    media.start();
    launcher.write("{\"payload\":{\"title\":\"Song\",\"playing\":true}}\n");
    queue.advance(2.0);
    // Declared last, so it is destroyed first, while the services, preferences and queue it was
    // built from still exist.
    NotchModel model(media, status, prefs, queue);
    model.setRightRoom(120.0);

    for (auto _ : state) {
        const Presentation p = model.presentation();
        // Keeps the compiler from dropping a result that nothing else uses.
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(model.activities());
        benchmark::DoNotOptimize(model.bubbleKind());
        benchmark::DoNotOptimize(model.bubblePlacement());
        benchmark::DoNotOptimize(model.wingWidth());
        benchmark::DoNotOptimize(model.sizeFor(p));
    }
    // Checked after the loop, outside the timing: with fewer activities some rules would be
    // skipped and the figure would look too good.
    if (model.activities().size() != 3) state.SkipWithError("the rig did not produce three activities");
}
BENCHMARK(BM_DerivedValuesPerFrame);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
