// The adapter's stream measured against `playerctl --follow metadata` as the peer, both following
// the same test player on a private session bus in the same run:
// - latency from the player's PropertiesChanged to the line on standard output (--debounce=30);
// - CPU time and wake-ups over a minute in which the player plays and nothing changes.
#include "ProcessSample.h"
#include "TestPlayer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

const QString stage = QStringLiteral(VELMORA_STAGE_DIR);

// The private bus and the player that both followers watch.
struct Setup {
    // Members are destroyed in reverse order, so the directory holding the bus socket outlives the
    // daemon that uses it.
    QTemporaryDir dir;
    QProcess daemon;
    QString address;
    std::optional<QDBusConnection> bus;
    std::unique_ptr<TestPlayer> player;
};
// Points at main's Setup while the benchmarks run, and is null before and after. Follower and the
// benchmarks use it without a check.
Setup* setup = nullptr;

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick; // bounds each wait for events, so that the deadline is seen
    tick.start(50);
    while (!done()) {
        // The condition is tested before the deadline, so one that is met late still counts. The
        // clock is read only after events, so a wait can overrun by about one 50 ms tick.
        if (elapsed.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void runEventsFor(int ms) {
    // The condition never holds, so this runs to the deadline. A plain sleep would stop the test
    // player from answering and the followers' output from being read.
    waitUntil([] { return false; }, ms);
}

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank: of 300 sorted values, 0.50 picks index 149, 0.99 index 296 and 1.0 index 299.
    // The max keeps p = 0 from going below index 0.
    const auto rank = std::size_t(std::max(0.0, std::ceil(p * double(values.size())) - 1));
    return values[std::min(rank, values.size() - 1)];
}

// A follower process whose standard output is watched for a text, noting when it first arrived.
class Follower {
public:
    // Needs setup->address, so the bus must be up first. The output handler is connected before
    // the process starts, so no output goes unnoticed.
    Follower(const QString& program, const QStringList& arguments) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), setup->address);
        env.remove(QStringLiteral("DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            // The time is taken before reading and searching, so that work does not count as
            // latency.
            const auto now = Clock::now();
            m_output += m_process.readAllStandardOutput();
            ++m_reads;
            // The search covers everything since the mark rather than just the new bytes, so a
            // text split over two reads is found. Only the first arrival is kept.
            if (!m_arrived && !m_awaited.isEmpty() && m_output.indexOf(m_awaited, m_from) >= 0)
                m_arrived = now;
        });
        m_process.start(program, arguments);
        // A program that fails to start isn't reported here; it shows when startBoth's wait runs
        // out.
        m_process.waitForStarted(5000);
    }
    ~Follower() {
        m_process.terminate();
        // Asks first and kills after 3 seconds, then waits again so that the process has ended
        // before its QProcess is destroyed.
        if (!m_process.waitForFinished(3000)) m_process.kill();
        m_process.waitForFinished(3000);
    }

    // Watches for `text` in what arrives from now on (or in everything, with `fromStart`).
    void await(const QByteArray& text, bool fromStart = false) {
        m_awaited = text;
        m_from = fromStart ? 0 : m_output.size();
        m_arrived.reset();
        // Text that is already in the buffer would raise no further signal. Its arrival is then
        // the time of this call, good enough to see that it is there but not for measuring.
        if (fromStart && m_output.contains(text)) m_arrived = Clock::now();
    }
    const std::optional<Clock::time_point>& arrived() const { return m_arrived; }
    qint64 pid() const { return m_process.processId(); }
    // Counts read notifications, not lines: two lines that arrive together can count as one.
    int reads() const { return m_reads; }

    // The output is kept only from the last await on.
    void forget() {
        // Without this the buffer would grow with every track. The mark moves to 0 because the
        // bytes before it are gone.
        m_output.remove(0, m_from);
        m_from = 0;
    }

private:
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_awaited;
    qsizetype m_from = 0;
    std::optional<Clock::time_point> m_arrived;
    int m_reads = 0;
};

std::unique_ptr<Follower> startAdapter() {
    return std::make_unique<Follower>(
        QStringLiteral("/usr/bin/perl"),
        QStringList{stage + QStringLiteral("/share/velmora/mediaremote-adapter.pl"),
                    stage + QStringLiteral("/lib/velmora/MediaRemoteAdapter.framework"),
                    QStringLiteral("stream"), QStringLiteral("--micros"), QStringLiteral("--debounce=30")});
}

std::unique_ptr<Follower> startPlayerctl() {
    return std::make_unique<Follower>(QStringLiteral("playerctl"),
                                      QStringList{QStringLiteral("--follow"), QStringLiteral("metadata")});
}

// Each number gives its own track id, such as /bench/7, so a new title also comes as a new track.
QVariantMap track(const QString& title, int n) {
    return {{QStringLiteral("title"), title},
            {QStringLiteral("artist"), QStringList{QStringLiteral("Bench Band")}},
            {QStringLiteral("album"), QStringLiteral("Measurements")},
            {QStringLiteral("length"), qlonglong(200'000'000)},
            {QStringLiteral("trackid"), QStringLiteral("/bench/%1").arg(n)}};
}

// The player plays `title`; both followers run and show it.
bool startBoth(benchmark::State& state, std::unique_ptr<Follower>& ours, std::unique_ptr<Follower>& peer,
               const QString& title, int trackNumber) {
    // Track and status are set before either follower starts, so their first output can already
    // show the title.
    setup->player->setTrack(track(title, trackNumber));
    setup->player->setStatus(QStringLiteral("Playing"));
    ours = startAdapter();
    peer = startPlayerctl();
    ours->await(title.toUtf8(), true);
    peer->await(title.toUtf8(), true);
    if (waitUntil([&] { return ours->arrived() && peer->arrived(); }, 10'000)) return true;
    state.SkipWithError("the followers did not show the player");
    return false;
}

void BM_LatencyPropertiesChangedToLine(benchmark::State& state) {
    std::unique_ptr<Follower> ours, peer;
    if (!startBoth(state, ours, peer, QStringLiteral("latency-warm-up"), 0)) return;
    // Lets output that still trails the start pass before the first sample.
    runEventsFor(700);

    std::vector<double> oursMs, peerMs;
    int n = 0;
    for (auto _ : state) {
        ++n;
        // The number is padded to four digits, as in track-0007-x, so no title of the run is
        // contained in another.
        const QString title = QStringLiteral("track-%1-x").arg(n, 4, 10, QLatin1Char('0'));
        // The closing character makes sure the whole title is out: a quote in the adapter's JSON,
        // a line end in playerctl's text. Both awaits must come before setTrack, as they mark
        // where new output begins.
        ours->await(title.toUtf8() + '"');
        peer->await(title.toUtf8() + '\n');
        const auto sent = Clock::now();
        setup->player->setTrack(track(title, n));
        // Waits for both, but each follower keeps its own arrival time, so the slower one doesn't
        // distort the other's figure.
        if (!waitUntil([&] { return ours->arrived() && peer->arrived(); }, 5000)) {
            state.SkipWithError("a follower missed a change");
            break;
        }
        oursMs.push_back(millis(*ours->arrived() - sent));
        peerMs.push_back(millis(*peer->arrived() - sent));
        // The library expects seconds, so 35 ms is passed as 0.035. Only the adapter sets the
        // benchmark's time; playerctl appears in the counters.
        state.SetIterationTime(oursMs.back() / 1000.0);
        ours->forget();
        peer->forget();
        // The pauses run from 20 to 64 ms: 37 for n = 1, 54 for n = 2, 26 for n = 3. They are
        // lower bounds, given how waitUntil reads the clock.
        runEventsFor(20 + (n * 17) % 45); // uneven spacing, well apart from the debounce window
    }
    state.counters["adapter_p50_ms"] = percentile(oursMs, 0.50);
    state.counters["adapter_p99_ms"] = percentile(oursMs, 0.99);
    state.counters["adapter_max_ms"] = percentile(oursMs, 1.0);
    state.counters["playerctl_p50_ms"] = percentile(peerMs, 0.50);
    state.counters["playerctl_p99_ms"] = percentile(peerMs, 0.99);
    state.counters["playerctl_max_ms"] = percentile(peerMs, 1.0);
}
// With 300 samples, p99 leaves three slower ones above it. Manual time keeps the pauses between
// tracks out of the result.
BENCHMARK(BM_LatencyPropertiesChangedToLine)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

int idleSeconds() {
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("VELMORA_BENCH_IDLE_SECONDS", &ok);
    // Unset, non-numeric, zero and negative values all fall back to 60.
    return ok && s > 0 ? s : 60;
}

void BM_IdleWhilePlaying(benchmark::State& state) {
    std::unique_ptr<Follower> ours, peer;
    if (!startBoth(state, ours, peer, QStringLiteral("idle-track"), 100'000)) return;
    runEventsFor(3000); // past every read that follows a start

    const int seconds = idleSeconds();
    for (auto _ : state) {
        // Both followers are sampled before and after the same window, so they are compared under
        // the same conditions.
        const ProcessSample ours0 = ProcessSample::of(ours->pid()), peer0 = ProcessSample::of(peer->pid());
        const int oursReads0 = ours->reads(), peerReads0 = peer->reads();
        runEventsFor(seconds * 1000);
        const ProcessSample oursDelta = ProcessSample::of(ours->pid()) - ours0;
        const ProcessSample peerDelta = ProcessSample::of(peer->pid()) - peer0;
        // This is the nominal length of the window, not a result; the measurements are in the
        // counters.
        state.SetIterationTime(seconds);
        if (oursDelta.threads == 0 || peerDelta.threads == 0) {
            state.SkipWithError("a follower was not there to measure");
            break;
        }
        state.counters["adapter_cpu_ms"] = double(oursDelta.cpuNanos) / 1e6;
        state.counters["adapter_wakeups"] = double(oursDelta.contextSwitches);
        state.counters["adapter_outputs"] = ours->reads() - oursReads0;
        state.counters["adapter_threads"] = oursDelta.threads;
        state.counters["playerctl_cpu_ms"] = double(peerDelta.cpuNanos) / 1e6;
        state.counters["playerctl_wakeups"] = double(peerDelta.contextSwitches);
        state.counters["playerctl_outputs"] = peer->reads() - peerReads0;
        state.counters["playerctl_threads"] = peerDelta.threads;
    }
}
// One iteration is one whole window, so the library must not repeat it to gather more time.
BENCHMARK(BM_IdleWhilePlaying)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

bool startBus(Setup& s) {
    // With --nofork the daemon stays the direct child, so main's terminate reaches it. It prints
    // its address on standard output, which the loop below collects up to the line end.
    s.daemon.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--address=unix:path=") + s.dir.filePath("bus"),
         QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!s.daemon.waitForStarted(5000)) return false;
    QByteArray out;
    while (!out.contains('\n') && s.daemon.waitForReadyRead(5000))
        out += s.daemon.readAllStandardOutput();
    s.address = QString::fromUtf8(out.trimmed());
    if (s.address.isEmpty()) return false;
    // A named connection, separate from the default session bus; main closes it by the same name.
    s.bus = QDBusConnection::connectToBus(s.address, QStringLiteral("velmora-bench"));
    if (!s.bus->isConnected()) return false;
    s.player = std::make_unique<TestPlayer>(*s.bus, QStringLiteral("bench"), QStringLiteral("bench-player"));
    return s.player->publish();
}

} // namespace

int main(int argc, char** argv) {
    // Runs first so that the library takes its own options out of argv before Qt sees the rest.
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        // The inner scope destroys Setup, with its QProcess and connection, while the application
        // object still exists.
        Setup s;
        setup = &s;
        if (!startBus(s)) {
            std::fprintf(stderr, "bench_adapter: cannot start a private session bus\n");
            status = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
        }
        // The player goes before its connection, and the connection before the daemon. The same
        // steps run after a failed start, when the player may never have been created.
        s.player.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("velmora-bench"));
        s.daemon.terminate();
        s.daemon.waitForFinished(3000);
        setup = nullptr;
    }
    benchmark::Shutdown();
    return status;
}
