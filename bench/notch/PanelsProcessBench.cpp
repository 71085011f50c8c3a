// Velmora itself with two panels and nothing to show, on a private X server with two monitors
// and a private session bus: time from exec to both panels mapped, resident memory, and CPU time
// and wake-ups at rest and while the pointer moves elsewhere on the desktop (XTEST motion at 500
// events a second).
//   VELMORA_BENCH_IDLE_SECONDS=30 (default), VELMORA_BENCH_POINTER_SECONDS=10 (default)
#include "PrivateDesktop.h"
#include "ProcessSample.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// Starts the program on a private desktop, polls the X window tree until two viewable windows
// carry its name, then samples the process around a resting phase and a pointer phase. Monitors
// and settings must be in place before the process starts. Each phase reports the difference
// between two samples divided by its duration, so start-up work stays out of both.
int mappedPanels(Display* dpy) {
    int count = 0;
    std::function<void(Window, int)> walk = [&](Window w, int depth) {
        Window r, parent, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, w, &r, &parent, &children, &n)) return;
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a;
            char* name = nullptr;
            // Viewable means that the window and all its ancestors are mapped. The name is fetched
            // only then, and Xlib allocates it, so it is freed below even when it does not match.
            if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
                XFetchName(dpy, children[i], &name) && name && QByteArray(name) == "Velmora")
                ++count;
            if (name) XFree(name);
            // Depth starts at 0, so three levels below the root are searched; a window manager may
            // have put the panel inside a frame window.
            if (depth < 2) walk(children[i], depth + 1);
        }
        if (children) XFree(children);
    };
    walk(DefaultRootWindow(dpy), 0);
    return count;
}

} // namespace

static void BM_TwoIdlePanels(benchmark::State& state) {
    PrivateDesktop desktop;
    if (!desktop.error().isEmpty()) return state.SkipWithError(desktop.error().toUtf8().constData());
    BenchChild velmora;
    // Two monitors side by side, 960 pixels wide at x 0 and x 960. The figures after the slashes
    // are millimetres: 960 pixels over 254 mm is 96 dpi.
    for (const QStringList& monitor : {QStringList{"eDP-1", "960/254x1080/286+0+0", "screen"},
                                       QStringList{"HDMI-1", "960/254x1080/286+960+0", "none"}})
        desktop.run("xrandr", QStringList{"--setmonitor"} + monitor);
    desktop.writeSettings("display=all\nhasLaunchedBefore=true\n");
    const QString display = desktop.display();
    const auto& env = desktop.env();

    Display* dpy = XOpenDisplay(display.toLatin1().constData());
    if (!dpy) return state.SkipWithError("no X connection");

    for (auto _ : state) {
        velmora.p.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        velmora.p.start(QStringLiteral(VELMORA_STAGE_DIR "/bin/velmora"), {});
        // The half-millisecond sleep limits the precision of the start-up time but leaves the CPU
        // to the starting program.
        while (mappedPanels(dpy) < 2 && clock.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        state.counters["exec_to_mapped_ms"] = double(clock.nsecsElapsed()) / 1e6;
        const qint64 pid = velmora.p.processId();
        std::this_thread::sleep_for(std::chrono::seconds(2)); // let start-up settle

        const double idle = envSeconds("VELMORA_BENCH_IDLE_SECONDS", 30);
        const ProcessSample before = ProcessSample::of(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(idle));
        const ProcessSample rest = ProcessSample::of(pid) - before;
        if (rest.threads == 0) return state.SkipWithError("Velmora was not running");
        // Percent of one core: 0.3 s of CPU time over 30 s gives 1.
        state.counters["idle_cpu_percent"] = double(rest.cpuNanos) / 1e9 / idle * 100;
        state.counters["idle_wakeups_per_s"] = double(rest.contextSwitches) / idle;
        state.counters["rss_MiB"] = double(residentKiB(pid)) / 1024;

        // The pointer wanders over the lower half of both monitors, away from the notches.
        const double moving = envSeconds("VELMORA_BENCH_POINTER_SECONDS", 10);
        // A fresh baseline keeps the resting phase out of the pointer figures.
        const ProcessSample start = ProcessSample::of(pid);
        QElapsedTimer motion;
        motion.start();
        int events = 0;
        while (motion.elapsed() < moving * 1000) {
            // x runs from 100 to 1799 and y from 500 to 999, so the pointer crosses the border at
            // 960. Event 242 lands at x 1794, event 243 wraps to 101.
            XTestFakeMotionEvent(dpy, -1, 100 + (events * 7) % 1700, 500 + (events * 3) % 500, CurrentTime);
            // Without the flush, events would gather in Xlib's buffer and arrive in bursts.
            XFlush(dpy);
            ++events;
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
        }
        const ProcessSample moved = ProcessSample::of(pid) - start;
        // Each wait is 2 ms on top of the sending, so the rates use the measured time.
        const double took = double(motion.elapsed()) / 1000;
        state.counters["pointer_events_per_s"] = events / took;
        state.counters["pointer_cpu_percent"] = double(moved.cpuNanos) / 1e9 / took * 100;
        state.counters["pointer_wakeups_per_s"] = double(moved.contextSwitches) / took;
    }
    XCloseDisplay(dpy);
}
// One iteration, as each starts the program and lasts over 40 seconds by default.
BENCHMARK(BM_TwoIdlePanels)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
