// One full frame of the notch in each presentation, painted at the panel's size (680 × 250 points)
// at 1 and 2 device pixels per point, and a change from the activity wings to the open player
// painted frame by frame at 60 per second: how many frames, the longest, and the first (what a
// hover waits for), with a short title and with 100 000 characters of Arabic and emoji in the
// title and artist.
#include "NotchRig.h"
#include "views/FrameClock.h"
#include "views/NotchView.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace velmora;
using namespace velmora::test;

namespace {

struct BenchRig : NotchRig {
    FrameClock clock{queue};
    NotchView view{model, clock};

    BenchRig(Presentation p, double dpr, const QString& title = QStringLiteral("Song"))
        : image(int(680 * dpr), int(250 * dpr), QImage::Format_ARGB32_Premultiplied) {
        image.setDevicePixelRatio(dpr);
        Track t;
        t.title = title;
        t.artist = title;
        t.artwork = QColor(224, 70, 46);
        if (p != Presentation::idle) play(t);
        if (p == Presentation::hud) model.showHUD(HUDKind::volume, 0.6, false);
        if (p == Presentation::lock) model.setLocked(true);
        if (p == Presentation::expanded) model.setExpanded(true);
        queue.advance(1.5);
        paint(); // caches warm: symbols, glows, artwork tiles, text
        queue.advance(0.5);
    }
    void paint() {
        image.fill(Qt::transparent);
        QPainter p(&image);
        view.paint(p, QRect(0, 0, 680, 250));
    }
    QImage image;
};

void BM_Frame(benchmark::State& state) {
    const auto p = Presentation(state.range(0));
    BenchRig rig(p, double(state.range(1)));
    for (auto _ : state) {
        rig.queue.advance(1.0 / 60); // the waveform moves on
        rig.paint();
    }
}
BENCHMARK(BM_Frame)
    ->ArgNames({"presentation", "dpr"})
    ->ArgsProduct({{int(Presentation::idle), int(Presentation::activity), int(Presentation::hud),
                    int(Presentation::lock), int(Presentation::expanded)},
                   {1, 2}})
    ->Unit(benchmark::kMicrosecond);

QString titleOf(qint64 characters) {
    if (characters <= 4) return QStringLiteral("Song");
    const QString unit = QString::fromUtf8("مرحبا بالعالم 🎶👩‍👩‍👧 ");
    QString text;
    while (text.size() < characters)
        text += unit;
    return text.left(characters);
}

// From the wings to the open player: the change itself (which pictures the wings once) and every
// frame until it has settled.
void BM_OpenTransition(benchmark::State& state) {
    const double dpr = double(state.range(0));
    const QString title = titleOf(state.range(1));
    double frames = 0, longest = 0, total = 0, firsts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchRig rig(Presentation::activity, dpr, title);
        state.ResumeTiming();
        using clock = std::chrono::steady_clock;
        const auto t0 = clock::now();
        rig.model.setExpanded(true);
        rig.paint();
        double first = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        frames = 1, longest = first, total = first;
        firsts += first;
        while (rig.view.isAnimating()) {
            rig.queue.advance(1.0 / 60);
            const auto t = clock::now();
            rig.paint();
            const double ms = std::chrono::duration<double, std::milli>(clock::now() - t).count();
            longest = std::max(longest, ms);
            total += ms;
            ++frames;
        }
    }
    state.counters["frames"] = frames;
    state.counters["longest_frame_ms"] = longest;
    state.counters["mean_frame_ms"] = total / frames;
    state.counters["first_frame_ms"] = firsts / double(state.iterations());
}
BENCHMARK(BM_OpenTransition)
    ->ArgNames({"dpr", "title_chars"})
    ->ArgsProduct({{1, 2}, {4, 100'000}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
