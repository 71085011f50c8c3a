// Screen-sharing costs of the PipeWire watcher against a private PipeWire daemon that the benchmark
// starts: one query, how soon a consumer's link shows in the flag, and how often the watcher's
// thread wakes while the graph is idle. Needs pipewire and gst-launch-1.0 (the test packages).
#include "platform/linux/media/PipeWireScreenWatcher.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <pipewire/pipewire.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

using namespace velmora;

namespace {

using Clock = std::chrono::steady_clock;

QProcess* startProcess(const QString& program, const QStringList& arguments) {
    auto* process = new QProcess();
    // Never outlives the benchmark, however it ends.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, arguments);
    return process;
}

void endProcess(QProcess* process) {
    process->terminate();
    if (!process->waitForFinished(3000)) process->kill();
    process->waitForFinished();
    delete process;
}

// A private daemon with a screen-like source (no name that marks it a screen cast, so it counts
// only while consumed) and a consumer that nothing links yet. Everything of this process that
// speaks PipeWire finds the daemon through PIPEWIRE_RUNTIME_DIR.
struct Graph {
    QTemporaryDir runtime;
    QProcess* daemon = nullptr;
    QProcess* source = nullptr;
    QProcess* viewer = nullptr;
    uint32_t sourceId = 0;
    uint32_t viewerId = 0;

    Graph() {
        qputenv("PIPEWIRE_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        daemon = startProcess("pipewire", {});
        for (int i = 0; i < 200 && !QFile::exists(runtime.filePath("pipewire-0")); ++i)
            QThread::msleep(10);
        source = startProcess("gst-launch-1.0",
                              {"-q", "videotestsrc", "is-live=true", "!",
                               "video/x-raw,width=64,height=48,framerate=10/1", "!", "pipewiresink",
                               "mode=provide",
                               "stream-properties=props,media.class=Video/Source,node.name=bench-source"});
        viewer = startProcess(
            "gst-launch-1.0",
            {"-q", "pipewiresrc", "stream-properties=props,node.name=bench-viewer", "!", "fakesink"});
        for (int i = 0; i < 100 && (!sourceId || !viewerId); ++i) {
            findNodes();
            if (!sourceId || !viewerId) QThread::msleep(50);
        }
    }
    ~Graph() {
        endProcess(viewer);
        endProcess(source);
        endProcess(daemon);
    }
    bool isReady() const { return sourceId && viewerId; }

    void findNodes() {
        QProcess dump;
        dump.start("pw-dump", {});
        dump.waitForFinished(5000);
        for (const QJsonValue& object : QJsonDocument::fromJson(dump.readAllStandardOutput()).array()) {
            const QString name = object["info"]["props"]["node.name"].toString();
            if (name == "bench-source") sourceId = uint32_t(object["id"].toInt());
            if (name == "bench-viewer") viewerId = uint32_t(object["id"].toInt());
        }
    }
};

// Creates and removes links from this process, as a session manager links a consumer.
class Linker {
public:
    Linker() {
        pw_init(nullptr, nullptr);
        m_loop = pw_thread_loop_new("bench-linker", nullptr);
        m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
        pw_thread_loop_start(m_loop);
        pw_thread_loop_lock(m_loop);
        m_core = pw_context_connect(m_context, nullptr, 0);
        pw_thread_loop_unlock(m_loop);
    }
    ~Linker() {
        pw_thread_loop_lock(m_loop);
        unlink();
        if (m_core) pw_core_disconnect(m_core);
        pw_thread_loop_unlock(m_loop);
        pw_thread_loop_stop(m_loop);
        pw_context_destroy(m_context);
        pw_thread_loop_destroy(m_loop);
    }
    bool isConnected() const { return m_core; }

    void link(uint32_t output, uint32_t input) {
        pw_thread_loop_lock(m_loop);
        pw_properties* props = pw_properties_new(nullptr, nullptr);
        pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", output);
        pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", input);
        m_link = static_cast<pw_proxy*>(pw_core_create_object(m_core, "link-factory", PW_TYPE_INTERFACE_Link,
                                                              PW_VERSION_LINK, &props->dict, 0));
        pw_properties_free(props);
        pw_thread_loop_unlock(m_loop);
    }
    void unlinkLocked() {
        pw_thread_loop_lock(m_loop);
        unlink();
        pw_thread_loop_unlock(m_loop);
    }

private:
    void unlink() {
        if (m_link) pw_proxy_destroy(m_link);
        m_link = nullptr;
    }
    pw_thread_loop* m_loop;
    pw_context* m_context;
    pw_core* m_core = nullptr;
    pw_proxy* m_link = nullptr;
};

Graph& graph() {
    static Graph shared; // started by the first benchmark that needs it, ended at exit
    return shared;
}

// Waits (polling the cached flag every 50 µs) until it has the wanted value; false after 5 s.
bool waitForFlag(PipeWireScreenWatcher& watcher, bool wanted) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (watcher.isScreenWatcherPresent() != wanted) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

void BM_ScreenWatcherQuery(benchmark::State& state) {
    if (!graph().isReady()) return state.SkipWithError("no private PipeWire graph");
    auto watcher = PipeWireScreenWatcher::create();
    if (!watcher || !watcher->isConnected()) return state.SkipWithError("no watcher");
    for (auto _ : state)
        benchmark::DoNotOptimize(watcher->isScreenWatcherPresent());
}
BENCHMARK(BM_ScreenWatcherQuery);

// From a consumer's link being asked for to the flag: the daemon makes the link, the nodes start
// running, and the watcher's thread sees it.
void BM_ScreenFlagLatency(benchmark::State& state) {
    Graph& g = graph();
    if (!g.isReady()) return state.SkipWithError("no private PipeWire graph");
    auto watcher = PipeWireScreenWatcher::create();
    Linker linker;
    if (!watcher || !watcher->isConnected() || !linker.isConnected())
        return state.SkipWithError("no connection");
    if (!waitForFlag(*watcher, false)) return state.SkipWithError("shared before the link");
    for (auto _ : state) {
        const auto start = Clock::now();
        linker.link(g.sourceId, g.viewerId);
        const bool seen = waitForFlag(*watcher, true);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        linker.unlinkLocked();
        if (!seen || !waitForFlag(*watcher, false))
            return state.SkipWithError("the flag did not follow the link");
    }
}
// One link a run; the median of 20 runs.
BENCHMARK(BM_ScreenFlagLatency)
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

long otherThreadsWakeups() {
    // Voluntary context switches of every thread but the main one: the times they slept and woke.
    long total = 0;
    const QString self = QString::number(::getpid());
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task == self) continue;
        QFile status("/proc/self/task/" + task + "/status");
        if (!status.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:")) total += line.mid(24).trimmed().toLong();
    }
    return total;
}

// The watcher connected to a graph where nothing changes (a source nobody consumes).
void BM_ScreenWatcherIdleWakeups(benchmark::State& state) {
    const int seconds = qEnvironmentVariableIsSet("VELMORA_BENCH_IDLE_SECONDS")
                            ? qEnvironmentVariableIntValue("VELMORA_BENCH_IDLE_SECONDS")
                            : 60;
    if (!graph().isReady()) return state.SkipWithError("no private PipeWire graph");
    auto watcher = PipeWireScreenWatcher::create();
    if (!watcher || !watcher->isConnected()) return state.SkipWithError("no watcher");
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the first listing settles
    long wakeups = 0;
    for (auto _ : state) {
        const long before = otherThreadsWakeups();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        wakeups = otherThreadsWakeups() - before;
    }
    state.counters["seconds"] = seconds;
    state.counters["wakeups_per_second"] = double(wakeups) / seconds;
}
BENCHMARK(BM_ScreenWatcherIdleWakeups)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
