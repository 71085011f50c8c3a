// Velmora itself showing a playing track (the wings with artwork and the bouncing waveform) on a
// private X server with a compositing manager and a private session bus, fed by the adapter
// tests' MPRIS player: CPU time and wake-ups over a stretch of playing, and resident memory.
//   VELMORA_BENCH_SECONDS=30 (default)
#include "ProcessSample.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

qint64 residentKiB(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

struct Helper {
    QProcess p;
    ~Helper() {
        p.closeWriteChannel();
        p.terminate();
        if (!p.waitForFinished(3000)) p.kill();
        p.waitForFinished(3000);
    }
};

} // namespace

static void BM_PlayingTrack(benchmark::State& state) {
    QTemporaryDir dir;
    Helper xvfb, bus, compositor, player, velmora;
    xvfb.p.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"});
    if (!xvfb.p.waitForReadyRead(10000)) return state.SkipWithError("Xvfb did not start");
    const QString display = ":" + QString::fromLatin1(xvfb.p.readLine().trimmed());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    bus.p.start("dbus-daemon", {"--session", "--address=unix:path=" + dir.path() + "/bus", "--nofork",
                                "--nopidfile", "--print-address=1"});
    if (!bus.p.waitForReadyRead(10000)) return state.SkipWithError("dbus-daemon did not start");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.path() + "/bus");
    env.insert("XDG_CONFIG_HOME", dir.path());
    env.insert("XDG_RUNTIME_DIR", dir.path());
    compositor.p.setProcessEnvironment(env);
    compositor.p.start("xcompmgr", {});

    QImage art(300, 300, QImage::Format_RGB32);
    art.fill(QColor(224, 70, 46));
    art.save(dir.path() + "/art.png");
    player.p.setProcessEnvironment(env);
    player.p.start(QStringLiteral(MPRIS_TEST_PLAYER), {"benchplayer"});
    if (!player.p.waitForReadyRead(10000)) return state.SkipWithError("the test player did not start");
    player.p.write(
        "track {\"title\":\"Sine 440\",\"artist\":[\"Test Band\"],\"length\":600000000,\"artUrl\":\"file://" +
        dir.path().toUtf8() + "/art.png\",\"trackid\":\"/t/1\"}\nstatus Playing\n");
    player.p.waitForBytesWritten(3000);

    for (auto _ : state) {
        velmora.p.setProcessEnvironment(env);
        velmora.p.start(QStringLiteral(VELMORA_STAGE_DIR "/bin/velmora"), {});
        if (!velmora.p.waitForStarted(10000)) return state.SkipWithError("Velmora did not start");
        const qint64 pid = velmora.p.processId();
        std::this_thread::sleep_for(std::chrono::seconds(4)); // start-up, the track and its artwork

        bool ok = false;
        double span = qEnvironmentVariable("VELMORA_BENCH_SECONDS").toDouble(&ok);
        if (!ok || span <= 0) span = 30;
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
