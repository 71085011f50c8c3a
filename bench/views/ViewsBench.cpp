// One frame of each wing view and of the waveform painted into an image the panel's size, and a
// glow sprite served from the cache (which must not allocate).
#include "views/Glow.h"
#include "views/Waveform.h"
#include "views/Wings.h"

#include "ServicesRig.h"
#include "notch/NotchModel.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

using namespace velmora;
using namespace velmora::test;

namespace {

// Raised by the replaced operator new at the end of the file. It runs from process start, so only
// the difference between two readings means anything.
std::atomic<long> allocations{0};

// A playing track over services that watch nothing.
struct Rig : ServicesRig {
    // The base class is constructed before this member and destroyed after it, so the services the
    // model is given outlive it.
    NotchModel model{media, status, prefs, queue};

    Rig() : ServicesRig(Watch::nothing) { track(true); }
};

// The size is in points: 27 × 32 at a ratio of 2 gives 54 × 64 pixels, while painters keep using
// point coordinates.
QImage panelImage(QSizeF size, double dpr) {
    QImage img(int(size.width() * dpr), int(size.height() * dpr), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    return img;
}

// The benchmark argument is the device pixel ratio. Time advances by a sixtieth of a second per
// iteration, however long painting takes, so successive frames show successive moments.
template <typename View> void paintFrames(benchmark::State& state, View& view, QSizeF size) {
    const double dpr = double(state.range(0));
    QImage img = panelImage(size, dpr);
    double t = 0;
    for (auto _ : state) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        view.paint(p, t += 1.0 / 60);
    }
}

void BM_ActivityWingsFrame(benchmark::State& state) {
    Rig rig;
    ActivityWings view(rig.model, rig.media, rig.prefs);
    paintFrames(state, view, rig.model.sizeFor(Presentation::activity));
}
BENCHMARK(BM_ActivityWingsFrame)->Arg(1)->Arg(2);

void BM_HUDWingsFrame(benchmark::State& state) {
    Rig rig;
    rig.prefs.setHudPercentage(true);
    rig.model.showHUD(HUDKind::volume, 0.6, false);
    HUDWings view(rig.model, rig.prefs);
    paintFrames(state, view, rig.model.sizeFor(Presentation::hud));
}
BENCHMARK(BM_HUDWingsFrame)->Arg(1)->Arg(2);

void BM_LockWingsFrame(benchmark::State& state) {
    Rig rig;
    rig.model.setLocked(true);
    LockWings view(rig.model, rig.media, rig.prefs);
    paintFrames(state, view, rig.model.sizeFor(Presentation::lock));
}
BENCHMARK(BM_LockWingsFrame)->Arg(1)->Arg(2);

// What the panel repaints while only the waveform bounces: its dirty rectangle.
void BM_WaveformFrame(benchmark::State& state) {
    const double dpr = double(state.range(0));
    Waveform wave;
    wave.update(true, QColor(255, 140, 60), true, 0);
    const QRectF frame(5.5, 10, 16, 12);
    const QRectF dirty = Waveform::dirtyRect(frame);
    QImage img = panelImage(QSizeF(27, 32), dpr);
    double t = 0;
    for (auto _ : state) {
        QPainter p(&img);
        // Source replaces the last frame's pixels outright. SourceOver must be back before the
        // waveform is painted, so that it blends onto the black.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(dirty, Qt::black);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        wave.paint(p, frame, t += 1.0 / 60);
    }
}
BENCHMARK(BM_WaveformFrame)->Arg(1)->Arg(2);

void BM_GlowSpriteFromCache(benchmark::State& state) {
    GlowCache& cache = GlowCache::shared();
    // Builds the sprite before the first reading, so its own allocations stay out of the count.
    // The loop must repeat the same arguments to ask for the same sprite.
    cache.roundedRect({8, 8}, 4, Qt::green, 5, 2);
    const long before = allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(&cache.roundedRect({8, 8}, 4, Qt::green, 5, 2));
    // A total for the whole loop, not per iteration: one allocation each time over 1000 iterations
    // would show 1000.
    state.counters["allocations"] = double(allocations.load() - before);
}
BENCHMARK(BM_GlowSpriteFromCache);

} // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, so an empty request takes one byte and null can only mean
    // failure.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

int main(int argc, char** argv) {
    // Must precede the application object, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
