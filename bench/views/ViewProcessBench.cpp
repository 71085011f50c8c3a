// Velmora itself showing a playing track (the wings with artwork and the bouncing waveform) on a
// private X server with a compositing manager and a private session bus, fed by the adapter
// tests' MPRIS player: CPU time and wake-ups over a stretch of playing, and resident memory.
//   VELMORA_BENCH_SECONDS=30 (default)
#include "PrivateDesktop.h"
#include "ProcessSample.h"

#include <QCoreApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

static void BM_PlayingTrack(benchmark::State& state) {
    PrivateDesktop desktop;
    if (!desktop.error().isEmpty()) return state.SkipWithError(desktop.error().toUtf8().constData());
    BenchChild compositor, player, velmora;
    const auto& env = desktop.env();
    const QString dirPath = desktop.dir();
    compositor.p.setProcessEnvironment(env);
    compositor.p.start("xcompmgr", {});

    QImage art(300, 300, QImage::Format_RGB32);
    art.fill(QColor(224, 70, 46));
    art.save(dirPath + "/art.png");
    player.p.setProcessEnvironment(env);
    player.p.start(QStringLiteral(MPRIS_TEST_PLAYER), {"benchplayer"});
    if (!player.p.waitForReadyRead(10000)) return state.SkipWithError("the test player did not start");
    player.p.write(
        "track {\"title\":\"Sine 440\",\"artist\":[\"Test Band\"],\"length\":600000000,\"artUrl\":\"file://" +
        dirPath.toUtf8() + "/art.png\",\"trackid\":\"/t/1\"}\nstatus Playing\n");
    player.p.waitForBytesWritten(3000);

    for (auto _ : state) {
        velmora.p.setProcessEnvironment(env);
        velmora.p.start(QStringLiteral(VELMORA_STAGE_DIR "/bin/velmora"), {});
        if (!velmora.p.waitForStarted(10000)) return state.SkipWithError("Velmora did not start");
        const qint64 pid = velmora.p.processId();
        std::this_thread::sleep_for(std::chrono::seconds(4)); // start-up, the track and its artwork

        const double span = envSeconds("VELMORA_BENCH_SECONDS", 30);
        const ProcessSample before = ProcessSample::of(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(span));
        const ProcessSample playing = ProcessSample::of(pid) - before;
        if (playing.threads == 0) return state.SkipWithError("Velmora was not running");
        state.counters["cpu_percent"] = double(playing.cpuNanos) / 1e9 / span * 100;
        state.counters["wakeups_per_s"] = double(playing.contextSwitches) / span;
        state.counters["rss_MiB"] = double(residentKiB(pid)) / 1024;
    }
}
BENCHMARK(BM_PlayingTrack)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
