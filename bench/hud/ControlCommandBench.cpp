// The control command's latency on the real backends (a PulseAudio server and a session bus, as
// bench/hud/run-with-services provides them): from starting `velmora --volume up|down` to the
// running instance showing the HUD, beside the desktop's usual way, from starting
// `pactl set-sink-volume` to the instance hearing of the changed volume. Medians over 40 runs each.
#include "app/SingleInstance.h"
#include "hud/SystemHUD.h"
#include "platform/QtMainQueue.h"
#include "platform/linux/PulseAudioHardware.h"
#include "prefs/Prefs.h"

#include "HudFakes.h"
#include "MemoryStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace velmora;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int runs = 40;

bool runEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 5);
    }
    return true;
}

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
        return bus->claim() == SingleInstance::Outcome::primary &&
               runEventsUntil([&] { return hud->volume().canSetVolume(); }, 5000);
    }
};

// Starts `program args` and runs the event loop until `seen` grows; the milliseconds it took.
std::optional<double> timeUntil(const QString& program, const QStringList& args, const int& seen) {
    const int before = seen;
    QProcess p;
    const auto started = Clock::now();
    p.start(program, args);
    if (!runEventsUntil([&] { return seen > before; }, 5000)) return std::nullopt;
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
        for (int i = 0; i < runs; ++i) {
            const char* direction = i % 2 ? "down" : "up";
            const auto c = timeUntil(velmora, {"--volume", direction}, instance.shown);
            // The sink's own answer to our write lands as a change too; let it pass first.
            runEventsUntil([] { return false; }, 30);
            const auto p =
                timeUntil(QStringLiteral("pactl"),
                          {"set-sink-volume", "@DEFAULT_SINK@", i % 2 ? "-3%" : "+3%"}, instance.changes);
            runEventsUntil([] { return false; }, 30);
            if (!c || !p) {
                state.SkipWithError("a command had no effect");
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
