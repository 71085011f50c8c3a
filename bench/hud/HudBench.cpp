// Media key latency on the real backends: an X server and a PulseAudio server, as the tests'
// services provide them (DISPLAY and PULSE_SERVER must be set; see bench/hud/run-with-services).
// - KeyEventToVolumeRequest: from the key event read from X (as the key source hands it on) to the
//   volume change being requested from the sound server; also from the moment XTest sent it.
// - KeyPressToPactl: from the key press sent with XTest to the sink change seen by
//   `pactl subscribe`, over 100 presses: median and p99.
// - ControlCommandBesidePactl (also needs a session bus): from starting `velmora --volume up|down`
//   to the running instance showing the HUD, beside the desktop's usual way, from starting
//   `pactl set-sink-volume` to the instance hearing of the changed volume; medians over 40 runs.
#include "app/SingleInstance.h"
#include "hud/SystemHUD.h"
#include "platform/QtMainQueue.h"
#include "platform/linux/PulseAudioHardware.h"
#include "platform/linux/X11MediaKeys.h"
#include "prefs/Prefs.h"

#include "HudFakes.h"
#include "MemoryStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace velmora;

namespace {

using Clock = std::chrono::steady_clock;

double microsSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::micro>(end - start).count();
}

// The X key source, noting when each event is handed on.
class TimedKeys final : public MediaKeySource {
public:
    X11MediaKeys inner;
    Clock::time_point lastRead;
    bool isTrusted() override { return inner.isTrusted(); }
    bool create(Callback callback) override {
        return inner.create([this, callback](quint32 type, const std::optional<SystemDefinedEvent>& event) {
            const auto now = Clock::now();
            if (event && ((event->data1 >> 8) & 0xFF) == 0x0A) lastRead = now; // key-downs only
            return callback(type, event);
        });
    }
    void enable() override { inner.enable(); }
    void destroy() override { inner.destroy(); }
};

// The PulseAudio backend, noting when a volume change is requested.
class TimedAudio final : public AudioHardware {
public:
    explicit TimedAudio(MainQueue& queue) : inner(queue) {}
    PulseAudioHardware inner;
    Clock::time_point lastSet;
    std::function<void()> onSet;
    DeviceId defaultOutputDevice() override { return inner.defaultOutputDevice(); }
    bool hasVolume(DeviceId d) override { return inner.hasVolume(d); }
    bool isVolumeSettable(DeviceId d) override { return inner.isVolumeSettable(d); }
    float volume(DeviceId d) override { return inner.volume(d); }
    void setVolume(DeviceId d, float v) override {
        lastSet = Clock::now();
        inner.setVolume(d, v);
        if (onSet) onSet();
    }
    bool hasMute(DeviceId d) override { return inner.hasMute(d); }
    bool isMuted(DeviceId d) override { return inner.isMuted(d); }
    void setMuted(DeviceId d, bool m) override { inner.setMuted(d, m); }
    void addDefaultDeviceListener(const Listener& l) override { inner.addDefaultDeviceListener(l); }
    void addDeviceListener(DeviceId d, const Listener& l) override { inner.addDeviceListener(d, l); }
    void removeDeviceListener(DeviceId d, const Listener& l) override { inner.removeDeviceListener(d, l); }
};

// Runs the event loop until `done` or the timeout; false on timeout.
bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Rig {
    QtMainQueue queue;
    test::MemoryStore store;
    Prefs prefs{store};
    TimedKeys* keys = nullptr;
    TimedAudio* audio = nullptr;
    std::unique_ptr<SystemHUD> hud;
    Display* xtest = XOpenDisplay(nullptr);
    KeyCode up = 0, down = 0;

    Rig() {
        SystemHUD::Backends backends;
        backends.keys = std::make_unique<TimedKeys>();
        keys = static_cast<TimedKeys*>(backends.keys.get());
        backends.audio = std::make_unique<TimedAudio>(queue);
        audio = static_cast<TimedAudio*>(backends.audio.get());
        backends.brightness = std::make_unique<test::FakeBrightnessControl>();
        hud = std::make_unique<SystemHUD>(
            queue, prefs, std::move(backends), [](HUDKind, double, bool) {},
            [] { return std::optional<quint32>(); });
        if (xtest) {
            up = XKeysymToKeycode(xtest, XStringToKeysym("XF86AudioRaiseVolume"));
            down = XKeysymToKeycode(xtest, XStringToKeysym("XF86AudioLowerVolume"));
        }
    }
    ~Rig() {
        hud.reset();
        if (xtest) XCloseDisplay(xtest);
    }
    bool ready() {
        if (!xtest || !up || !down) return false;
        hud->start();
        return runUntil([&] { return hud->volume().canSetVolume(); }, 5000) && hud->keys().isInstalled();
    }
    // Presses and releases a key through XTest; returns when it was sent.
    Clock::time_point press(KeyCode code) {
        XTestFakeKeyEvent(xtest, code, True, CurrentTime);
        XTestFakeKeyEvent(xtest, code, False, CurrentTime);
        XFlush(xtest);
        return Clock::now();
    }
};

void KeyEventToVolumeRequest(benchmark::State& state) {
    Rig rig;
    if (!rig.ready()) {
        state.SkipWithError("needs DISPLAY and PULSE_SERVER");
        return;
    }
    double fromSendTotal = 0;
    int n = 0;
    for (auto _ : state) {
        bool set = false;
        rig.audio->onSet = [&] { set = true; };
        const auto sent = rig.press(n % 2 ? rig.down : rig.up);
        if (!runUntil([&] { return set; }, 2000)) {
            state.SkipWithError("the key did not reach the volume");
            return;
        }
        state.SetIterationTime(microsSince(rig.keys->lastRead, rig.audio->lastSet) / 1e6);
        fromSendTotal += microsSince(sent, rig.audio->lastSet);
        ++n;
        runUntil([] { return false; }, 2); // let the server's answers settle
    }
    state.counters["from_xtest_send_us"] = fromSendTotal / std::max(n, 1);
}
BENCHMARK(KeyEventToVolumeRequest)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

void KeyPressToPactl(benchmark::State& state) {
    Rig rig;
    if (!rig.ready()) {
        state.SkipWithError("needs DISPLAY and PULSE_SERVER");
        return;
    }
    QProcess subscribe;
    subscribe.start(QStringLiteral("stdbuf"), {"-oL", "pactl", "subscribe"});
    if (!subscribe.waitForStarted(5000)) {
        state.SkipWithError("pactl subscribe did not start");
        return;
    }
    runUntil([] { return false; }, 300);
    subscribe.readAllStandardOutput();
    std::vector<double> latencies;
    for (auto _ : state) {
        latencies.clear();
        for (int i = 0; i < 100; ++i) {
            QByteArray seen;
            const auto sent = rig.press(i % 2 ? rig.down : rig.up);
            const bool ok = runUntil(
                [&] {
                    seen += subscribe.readAllStandardOutput();
                    return seen.contains("'change' on sink");
                },
                2000);
            if (!ok) {
                state.SkipWithError("pactl saw no change");
                return;
            }
            latencies.push_back(microsSince(sent, Clock::now()));
            runUntil([] { return false; }, 5);
            subscribe.readAllStandardOutput();
        }
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[size_t(double(latencies.size()) * 0.99)];
    subscribe.kill();
    subscribe.waitForFinished(2000);
}
BENCHMARK(KeyPressToPactl)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int commandRuns = 40;

double medianMs(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The instance: the real bus object over a coordinator on the real sound server.
struct Instance {
    QtMainQueue queue;
    test::MemoryStore store;
    Prefs prefs{store};
    std::unique_ptr<SystemHUD> hud;
    std::unique_ptr<SingleInstance> bus;
    Clock::time_point shownAt;
    Clock::time_point changedAt;
    int shown = 0;
    int changes = 0;

    Instance() {
        SystemHUD::Backends backends{std::make_unique<test::FakeMediaKeySource>(),
                                     std::make_unique<PulseAudioHardware>(queue),
                                     std::make_unique<test::FakeBrightnessControl>()};
        hud = std::make_unique<SystemHUD>(
            queue, prefs, std::move(backends),
            [this](HUDKind, double, bool) {
                shownAt = Clock::now();
                ++shown;
            },
            [] { return std::optional<quint32>(); });
        bus = std::make_unique<SingleInstance>(
            [] {}, [this](const MediaKeyTap::Press& press) { return hud->handlePress(press); });
    }
    bool ready() {
        hud->start();
        hud->volume().onChange = [this](float, bool) {
            changedAt = Clock::now();
            ++changes;
        };
        const bool ok = bus->claim() == SingleInstance::Outcome::primary &&
                        runUntil([&] { return hud->volume().canSetVolume(); }, 5000);
        // Changes are not reported for 0.6 s after the output was found.
        runUntil([] { return false; }, 1000);
        return ok;
    }
};

// Starts `program args` and runs the event loop until `seen` grows; the milliseconds it took.
std::optional<double> timeUntil(const QString& program, const QStringList& args, const int& seen) {
    const int before = seen;
    QProcess p;
    const auto started = Clock::now();
    p.start(program, args);
    if (!runUntil([&] { return seen > before; }, 5000)) return std::nullopt;
    const auto at = Clock::now();
    p.waitForFinished(5000);
    return std::chrono::duration<double, std::milli>(at - started).count();
}

void ControlCommandBesidePactl(benchmark::State& state) {
    Instance instance;
    if (!QDBusConnection::sessionBus().isConnected() || !instance.ready()) {
        state.SkipWithError("needs a session bus and PULSE_SERVER");
        return;
    }
    const QString velmora = QStringLiteral(VELMORA_PROGRAM);
    std::vector<double> command, pactl;
    for (auto _ : state) {
        for (int i = 0; i < commandRuns; ++i) {
            const char* direction = i % 2 ? "down" : "up";
            const auto c = timeUntil(velmora, {"--volume", direction}, instance.shown);
            // The sink's own answer to our write lands as a change too; let it pass first.
            runUntil([] { return false; }, 30);
            const auto p =
                timeUntil(QStringLiteral("pactl"),
                          {"set-sink-volume", "@DEFAULT_SINK@", i % 2 ? "-3%" : "+3%"}, instance.changes);
            runUntil([] { return false; }, 30);
            if (!c || !p) {
                state.SkipWithError(!c ? "velmora --volume had no effect" : "pactl had no effect");
                return;
            }
            command.push_back(*c);
            pactl.push_back(*p);
        }
    }
    state.counters["command_to_hud_median_ms"] = medianMs(command);
    state.counters["pactl_to_change_median_ms"] = medianMs(pactl);
}
BENCHMARK(ControlCommandBesidePactl)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
