// Media key latency on the real backends: an X server and a PulseAudio server, as the tests'
// services provide them (DISPLAY and PULSE_SERVER must be set; see bench/hud/run-with-services).
// - KeyEventToVolumeRequest: from the key event read from X (as the key source hands it on) to the
//   volume change being requested from the sound server; also from the moment XTest sent it.
// - KeyPressToPactl: from the key press sent with XTest to the sink change seen by
//   `pactl subscribe`, over 100 presses: median and p99.
// - ControlCommandBesidePactl (also needs a session bus): from starting `velmora --volume up|down`
//   to the running program painting the HUD's first frame, beside the desktop's usual way, from
//   starting `pactl set-sink-volume` to a client hearing of the changed volume; medians over 25 runs.
#include "app/SingleInstance.h"
#include "hud/SystemHUD.h"
#include "notch/NotchModel.h"
#include "platform/QtMainQueue.h"
#include "platform/linux/media/PulseAudioHardware.h"
#include "platform/linux/x11/X11MediaKeys.h"
#include "prefs/Prefs.h"

#include "HudFakes.h"
#include "MemoryStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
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

constexpr int commandRuns = 25;

double medianMs(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double monotonicMs(Clock::time_point at) {
    return std::chrono::duration<double, std::milli>(at.time_since_epoch()).count();
}

// A listener on the sound server, as any desktop's volume display is one: it notes when the
// default output's volume changed.
struct SoundWatch {
    QtMainQueue queue;
    test::MemoryStore store;
    Prefs prefs{store};
    std::unique_ptr<SystemHUD> hud;
    int changes = 0;

    SoundWatch() {
        SystemHUD::Backends backends{std::make_unique<test::FakeMediaKeySource>(),
                                     std::make_unique<PulseAudioHardware>(queue),
                                     std::make_unique<test::FakeBrightnessControl>()};
        hud = std::make_unique<SystemHUD>(
            queue, prefs, std::move(backends), [](HUDKind, double, bool) {},
            [] { return std::optional<quint32>(); });
    }
    bool ready() {
        hud->start();
        hud->volume().onChange = [this](float, bool) { ++changes; };
        const bool ok = runUntil([&] { return hud->volume().canSetVolume(); }, 5000);
        // Changes are not reported for 0.6 s after the output was found.
        runUntil([] { return false; }, 1000);
        return ok;
    }
};

// The real program as a user runs it, logging the start and the cost of every frame it paints
// ("frames: paint START PAINT SHAPE …", milliseconds on the monotonic clock this bench reads too).
struct RunningVelmora {
    QTemporaryDir home;
    QProcess process;
    QByteArray pending;
    struct Frame {
        double start, end; // when its painting began and ended
    };
    std::vector<Frame> frames;

    bool start() {
        if (!home.isValid()) return false;
        QDir(home.path()).mkpath(QStringLiteral("config/velmora"));
        QFile conf(home.filePath(QStringLiteral("config/velmora/velmora.conf")));
        if (!conf.open(QIODevice::WriteOnly) || conf.write("[General]\nhasLaunchedBefore=true\n") <= 0)
            return false;
        conf.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("frames.debug=true"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(VELMORA_PROGRAM), {});
        if (!process.waitForStarted(10000)) return false;
        const bool owned = runUntil(
            [] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QString::fromLatin1(SingleInstance::serviceName));
            },
            20000);
        return owned && quiet(20000);
    }
    ~RunningVelmora() {
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished(2000);
    }
    void read() {
        pending += process.readAllStandardError();
        qsizetype eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(eol).split(' ');
            pending.remove(0, eol + 1);
            const auto at = words.indexOf("paint");
            if (at < 0 || at + 3 >= words.size()) continue;
            const double start = words[at + 1].toDouble();
            frames.push_back({start, start + words[at + 2].toDouble() + words[at + 3].toDouble()});
        }
    }
    // Until no frame was painted for longer than a HUD stays up: any HUD has hidden and every
    // morph has settled, so the next frame is the next command's.
    bool quiet(int timeoutMs) {
        const auto settled = std::chrono::duration<double>(NotchModel::hudHideDelay + 0.3);
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        size_t seen = size_t(-1);
        auto since = Clock::now();
        while (Clock::now() < deadline) {
            read();
            if (frames.size() != seen) {
                seen = frames.size();
                since = Clock::now();
            } else if (Clock::now() - since > settled) {
                return true;
            }
            QCoreApplication::processEvents();
            QThread::msleep(2); // not a busy wait: the bench must not take a core from the program
        }
        return false;
    }
    // The end of the first frame begun after `after`, in milliseconds from it.
    std::optional<double> frameAfter(Clock::time_point after, int timeoutMs) {
        const double from = monotonicMs(after);
        std::optional<double> found;
        runUntil(
            [&] {
                read();
                for (const Frame& frame : frames)
                    if (frame.start >= from) found = found ? std::min(*found, frame.end) : frame.end;
                return found.has_value();
            },
            timeoutMs);
        if (found) *found -= from;
        return found;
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

// Starts `program args` and waits for Velmora's next frame; the milliseconds it took.
std::optional<double> timeToFrame(RunningVelmora& velmora, const QString& program, const QStringList& args) {
    QProcess p;
    const auto started = Clock::now();
    p.start(program, args);
    const std::optional<double> at = velmora.frameAfter(started, 5000);
    p.waitForFinished(5000);
    return at;
}

// The whole path a key binding takes: from starting `velmora --volume up|down` to the running
// program (the real one, with its panels on the X server, the notch at rest) having painted the
// HUD's first frame; beside it, from starting `pactl set-sink-volume` to a sound-server client
// hearing of the change. Each run waits for the HUD to hide: 25 runs take about two minutes.
void ControlCommandBesidePactl(benchmark::State& state) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError("needs a session bus");
        return;
    }
    SoundWatch watch;
    if (!watch.ready()) {
        state.SkipWithError("needs PULSE_SERVER");
        return;
    }
    QProcess::execute(QStringLiteral("pactl"), {"set-sink-volume", "@DEFAULT_SINK@", "50%"});
    RunningVelmora velmora;
    if (!velmora.start()) {
        state.SkipWithError("velmora did not start and settle (needs DISPLAY)");
        return;
    }
    const QString program = QStringLiteral(VELMORA_PROGRAM);
    std::vector<double> command, pactl;
    for (auto _ : state) {
        for (int i = 0; i < commandRuns; ++i) {
            const bool up = i % 2 == 0;
            if (!velmora.quiet(10000)) {
                state.SkipWithError("velmora keeps painting");
                return;
            }
            const auto c = timeToFrame(velmora, program, {"--volume", up ? "up" : "down"});
            runUntil([] { return false; }, 30); // the sink's answer to that write lands too
            const auto p =
                timeUntil(QStringLiteral("pactl"), {"set-sink-volume", "@DEFAULT_SINK@", up ? "+3%" : "-3%"},
                          watch.changes);
            if (!c || !p) {
                state.SkipWithError(!c ? "velmora --volume painted no frame" : "pactl had no effect");
                return;
            }
            command.push_back(*c);
            pactl.push_back(*p);
        }
    }
    state.counters["command_to_frame_median_ms"] = medianMs(command);
    state.counters["command_to_frame_max_ms"] = *std::max_element(command.begin(), command.end());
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
