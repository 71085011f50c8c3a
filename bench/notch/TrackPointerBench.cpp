// One pointer event over two notches: what every move over a panel costs.
#include "NotchRig.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace velmora;
using namespace velmora::test;

namespace {

struct TwoNotches : NotchRig {
    TwoNotches() {
        screens.set(
            {housingScreen(1, {0, 0, 1512, 982}, 982), makeScreen(2, {1512, 0, 1920, 1080}, 982, 27)});
        controller->start();
        track(true);
    }
};

} // namespace

static void BM_TrackPointerAway(benchmark::State& state) {
    TwoNotches rig;
    QPointF p(100, 300);
    for (auto _ : state) {
        rig.controller->trackPointer(p);
        p.rx() = p.x() < 1400 ? p.x() + 1 : 100; // moving, never onto a notch
    }
}
BENCHMARK(BM_TrackPointerAway);

static void BM_TrackPointerOverNotch(benchmark::State& state) {
    TwoNotches rig;
    rig.controller->trackPointer({756, 970}); // hovering: the open job is pending
    QPointF p(700, 970);
    for (auto _ : state) {
        rig.controller->trackPointer(p);
        p.rx() = p.x() < 800 ? p.x() + 1 : 700;
    }
}
BENCHMARK(BM_TrackPointerOverNotch);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
