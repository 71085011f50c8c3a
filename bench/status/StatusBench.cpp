// Camera detection costs on the real backend and the machine's real /proc: how fast another
// process's open and close show in the flag, what one "running somewhere" check costs, and how
// often the main thread wakes while nothing happens.
// (The screen-sharing watcher has its own in ScreenWatcherBench.cpp.)
//
//   bench_status                                  all of them (the idle windows are 60 s)
//   VELMORA_BENCH_IDLE_SECONDS=5 bench_status     shorter idle windows
//
// The first argument of the /proc benchmarks is the number of processes /proc holds while they run:
// sleeping child processes are added up to that number, each holding the second argument's
// number of descriptors.
#include "ProcessCrowd.h"
#include "platform/QtMainQueue.h"
#include "platform/ScreenWatcher.h"
#include "platform/linux/kernel/LinuxCameraDevices.h"
#include "status/StatusMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace velmora;

namespace {

double monotonicNow() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A device directory with two camera nodes, video0 and video1.
struct DeviceTree {
    QTemporaryDir root;
    QString dev = root.filePath("dev");
    QByteArray node0 = QFile::encodeName(dev + "/video0");

    DeviceTree() {
        QDir(root.path()).mkpath("dev");
        for (const char* name : {"video0", "video1"})
            QFile(dev + "/" + name).open(QIODevice::WriteOnly);
    }
};

// A child process, started after the crowd (so its fd table is scanned last), that opens and
// closes a node on command and tells the monotonic instant just before each call.
class Opener {
public:
    explicit Opener(const QByteArray& path) {
        int command[2], reply[2];
        if (::pipe(command) != 0 || ::pipe(reply) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(command[1]);
            ::close(reply[0]);
            int fd = -1;
            char c;
            while (::read(command[0], &c, 1) == 1) {
                const double at = monotonicNow();
                if (c == 'o')
                    fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
                else
                    ::close(fd);
                if (::write(reply[1], &at, sizeof at) != ssize_t(sizeof at)) break;
            }
            ::_exit(0);
        }
        ::close(command[0]);
        ::close(reply[1]);
        m_command = command[1];
        m_reply = reply[0];
    }
    ~Opener() {
        ::close(m_command);
        ::close(m_reply);
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    }
    bool isRunning() const { return m_pid > 0; }
    void send(char c) { (void)!::write(m_command, &c, 1); }
    double instant() {
        double at = 0;
        return ::read(m_reply, &at, sizeof at) == ssize_t(sizeof at) ? at : 0;
    }

private:
    pid_t m_pid = -1;
    int m_command = -1;
    int m_reply = -1;
};

// A monitor over the real backend, watching the tree's cameras with the machine's real /proc.
struct Watching {
    DeviceTree tree;
    QtMainQueue queue;
    LinuxCameraDevices devices{tree.dev, QStringLiteral("/proc")};
    MissingScreenWatcher screen;
    StatusMonitor monitor{queue, devices, screen};
    Watching() { monitor.setCameraMonitoring(true); }
};

// Sleeps in the event loop until the flag has the wanted value; the monotonic instant it was seen,
// or 0 after a second without it.
double waitForFlag(const StatusMonitor& monitor, bool on) {
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(1000);
    while (monitor.isCameraOn() != on && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return monitor.isCameraOn() == on ? monotonicNow() : 0;
}

// From another process's open (closing, for Arg 1) of a watched node to the flag.
void BM_CameraFlagLatency(benchmark::State& state) {
    const bool measureClose = state.range(0) == 1;
    Watching w;
    ProcessCrowd crowd(int(state.range(1)), int(state.range(2)), w.tree.root.path());
    Opener opener(w.tree.node0);
    if (!opener.isRunning()) return state.SkipWithError("no opener process");
    for (auto _ : state) {
        opener.send('o');
        double seen = waitForFlag(w.monitor, true);
        const double opened = opener.instant();
        if (!measureClose) state.SetIterationTime(seen - opened);
        opener.send('c');
        const double closed = opener.instant();
        const double gone = waitForFlag(w.monitor, false);
        if (measureClose) state.SetIterationTime(gone - closed);
        if (seen == 0 || gone == 0) return state.SkipWithError("the flag did not follow the open and close");
    }
    state.counters["processes"] = processCount();
}
BENCHMARK(BM_CameraFlagLatency)
    ->ArgNames({"close", "processes", "fds"})
    ->Args({0, 0, 0})
    ->Args({0, 500, 40})
    ->Args({1, 500, 40})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// One check of a device nobody uses: every readable fd table is read to the end.
void BM_RunningSomewhereCheck(benchmark::State& state) {
    DeviceTree tree;
    ProcessCrowd crowd(int(state.range(0)), int(state.range(1)), tree.root.path());
    LinuxCameraDevices devices(tree.dev, QStringLiteral("/proc"));
    for (auto _ : state)
        benchmark::DoNotOptimize(devices.isRunningSomewhere(0));
    state.counters["processes"] = processCount();
}
BENCHMARK(BM_RunningSomewhereCheck)
    ->ArgNames({"processes", "fds"})
    ->Args({0, 0})
    ->Args({500, 40})
    ->Args({500, 100})
    ->Unit(benchmark::kMicrosecond);

long mainThreadWakeups() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Voluntary context switches of the main thread, i.e. the times it slept and was woken, while the
// event loop runs for the idle window. Arg 0: an empty loop (the baseline: one wake-up, the timer
// that ends the window). Arg 1: camera monitoring on, nothing happening. Arg 2: the same while
// another thread opens and closes a camera once a second, to show that the count sees the
// backend's work.
void BM_IdleWakeups(benchmark::State& state) {
    const int seconds = qEnvironmentVariableIsSet("VELMORA_BENCH_IDLE_SECONDS")
                            ? qEnvironmentVariableIntValue("VELMORA_BENCH_IDLE_SECONDS")
                            : 60;
    std::unique_ptr<Watching> w;
    if (state.range(0) > 0) w = std::make_unique<Watching>();
    QCoreApplication::processEvents(); // settle what setting up queued
    std::atomic<bool> stop{false};
    std::thread user;
    if (state.range(0) == 2) {
        user = std::thread([&stop, node = w->tree.node0] {
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                ::close(::open(node.constData(), O_RDONLY | O_CLOEXEC));
            }
        });
    }
    long wakeups = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        const long before = mainThreadWakeups();
        loop.exec();
        wakeups = mainThreadWakeups() - before;
    }
    stop = true;
    if (user.joinable()) user.join();
    state.counters["seconds"] = seconds;
    state.counters["main_thread_wakeups"] = double(wakeups);
}
BENCHMARK(BM_IdleWakeups)->ArgName("case")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
