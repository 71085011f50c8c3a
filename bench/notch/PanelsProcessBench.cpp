// Velmora itself with two panels and nothing to show, on a private X server with two monitors
// and a private session bus: time from exec to both panels mapped, resident memory, and CPU time
// and wake-ups at rest and while the pointer moves elsewhere on the desktop (XTEST motion at 500
// events a second).
//   VELMORA_BENCH_IDLE_SECONDS=30 (default), VELMORA_BENCH_POINTER_SECONDS=10 (default)
#include "ProcessSample.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

int mappedPanels(Display* dpy) {
    int count = 0;
    std::function<void(Window, int)> walk = [&](Window w, int depth) {
        Window r, parent, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, w, &r, &parent, &children, &n)) return;
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a;
            char* name = nullptr;
            if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
                XFetchName(dpy, children[i], &name) && name && QByteArray(name) == "Velmora")
                ++count;
            if (name) XFree(name);
            if (depth < 2) walk(children[i], depth + 1);
        }
        if (children) XFree(children);
    };
    walk(DefaultRootWindow(dpy), 0);
    return count;
}

qint64 residentKiB(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

double seconds(const char* variable, double fallback) {
    bool ok = false;
    const double v = qEnvironmentVariable(variable).toDouble(&ok);
    return ok && v > 0 ? v : fallback;
}

struct Helper {
    QProcess p;
    ~Helper() {
        p.terminate();
        if (!p.waitForFinished(3000)) p.kill();
        p.waitForFinished(3000);
    }
};

} // namespace

static void BM_TwoIdlePanels(benchmark::State& state) {
    QTemporaryDir dir;
    Helper xvfb, bus, velmora;
    xvfb.p.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"});
    if (!xvfb.p.waitForReadyRead(10000)) return state.SkipWithError("Xvfb did not start");
    const QString display = ":" + QString::fromLatin1(xvfb.p.readLine().trimmed());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    for (const QStringList& monitor : {QStringList{"eDP-1", "960/254x1080/286+0+0", "screen"},
                                       QStringList{"HDMI-1", "960/254x1080/286+960+0", "none"}}) {
        QProcess xrandr;
        xrandr.setProcessEnvironment(env);
        xrandr.start("xrandr", QStringList{"--setmonitor"} + monitor);
        xrandr.waitForFinished();
    }
    bus.p.start("dbus-daemon", {"--session", "--address=unix:path=" + dir.path() + "/bus", "--nofork",
                                "--nopidfile", "--print-address=1"});
    if (!bus.p.waitForReadyRead(10000)) return state.SkipWithError("dbus-daemon did not start");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.path() + "/bus");
    env.insert("XDG_CONFIG_HOME", dir.path());
    env.insert("XDG_RUNTIME_DIR", dir.path());
    QDir().mkpath(dir.path() + "/velmora");
    QFile conf(dir.path() + "/velmora/velmora.conf");
    conf.open(QIODevice::WriteOnly);
    conf.write("[General]\ndisplay=all\nhasLaunchedBefore=true\n");
    conf.close();

    Display* dpy = XOpenDisplay(display.toLatin1().constData());
    if (!dpy) return state.SkipWithError("no X connection");

    for (auto _ : state) {
        velmora.p.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        velmora.p.start(QStringLiteral(VELMORA_STAGE_DIR "/bin/velmora"), {});
        while (mappedPanels(dpy) < 2 && clock.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        state.counters["exec_to_mapped_ms"] = double(clock.nsecsElapsed()) / 1e6;
        const qint64 pid = velmora.p.processId();
        std::this_thread::sleep_for(std::chrono::seconds(2)); // let start-up settle

        const double idle = seconds("VELMORA_BENCH_IDLE_SECONDS", 30);
        const ProcessSample before = ProcessSample::of(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(idle));
        const ProcessSample rest = ProcessSample::of(pid) - before;
        if (rest.threads == 0) return state.SkipWithError("Velmora was not running");
        state.counters["idle_cpu_percent"] = double(rest.cpuNanos) / 1e9 / idle * 100;
        state.counters["idle_wakeups_per_s"] = double(rest.contextSwitches) / idle;
        state.counters["rss_MiB"] = double(residentKiB(pid)) / 1024;

        // The pointer wanders over the lower half of both monitors, away from the notches.
        const double moving = seconds("VELMORA_BENCH_POINTER_SECONDS", 10);
        const ProcessSample start = ProcessSample::of(pid);
        QElapsedTimer motion;
        motion.start();
        int events = 0;
        while (motion.elapsed() < moving * 1000) {
            XTestFakeMotionEvent(dpy, -1, 100 + (events * 7) % 1700, 500 + (events * 3) % 500, CurrentTime);
            XFlush(dpy);
            ++events;
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
        }
        const ProcessSample moved = ProcessSample::of(pid) - start;
        const double took = double(motion.elapsed()) / 1000;
        state.counters["pointer_events_per_s"] = events / took;
        state.counters["pointer_cpu_percent"] = double(moved.cpuNanos) / 1e9 / took * 100;
        state.counters["pointer_wakeups_per_s"] = double(moved.contextSwitches) / took;
    }
    XCloseDisplay(dpy);
}
BENCHMARK(BM_TwoIdlePanels)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
