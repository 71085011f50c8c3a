#include "platform/linux/kernel/PosixSpawnLauncher.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora {
namespace {

// Called through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int pidfdOpen(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}
int pidfdSendSignal(int pidfd, int signo) {
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signo, nullptr, 0));
}

// What the handle and the watcher thread both need to know about one child.
struct ExitState {
    std::atomic<bool> reaped{false};
};

class SpawnedChild final : public ChildProcess {
public:
    SpawnedChild(pid_t pid, int pidfd, std::shared_ptr<ExitState> state)
        : m_pid(pid), m_pidfd(pidfd), m_state(std::move(state)) {}
    ~SpawnedChild() override {
        if (m_pidfd >= 0) ::close(m_pidfd);
    }
    qint64 pid() const override { return m_pid; }
    void terminate() override {
        // Through the pidfd the signal can only reach this very process, even after its id was reused.
        if (m_pidfd >= 0)
            pidfdSendSignal(m_pidfd, SIGTERM);
        else if (!m_state->reaped.load())
            ::kill(m_pid, SIGTERM);
    }

private:
    pid_t m_pid;
    int m_pidfd;
    std::shared_ptr<ExitState> m_state;
};

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

constexpr size_t kReadSize = 64 * 1024; // a full pipe's worth
constexpr int kExitPollMs = 250;        // only for children without a pidfd

} // namespace

struct PosixSpawnLauncher::Watched {
    enum class Kind { output, error, exit };
    struct Source {
        Watched* child;
        Kind kind;
    };
    pid_t pid = -1;
    int outFd = -1; // read end of the stdout pipe, non-blocking; -1 without one or after end of file
    int errFd = -1; // the same for stderr
    int pidfd = -1; // -1 when the kernel gives none: then polled with waitpid
    bool exited = false;
    OutputHandler onOutput;
    OutputHandler onError;
    ExitHandler onExit;
    std::shared_ptr<ExitState> state = std::make_shared<ExitState>();
    Source outSource{this, Kind::output};
    Source errSource{this, Kind::error};
    Source exitSource{this, Kind::exit};

    int& fd(bool error) { return error ? errFd : outFd; }
    OutputHandler& handler(bool error) { return error ? onError : onOutput; }

    ~Watched() {
        closeFd(outFd);
        closeFd(errFd);
        closeFd(pidfd);
    }
};

PosixSpawnLauncher::PosixSpawnLauncher() = default;

PosixSpawnLauncher::~PosixSpawnLauncher() {
    shutdown();
}

bool PosixSpawnLauncher::startThread() {
    if (m_shutDown) return false;
    if (m_thread.joinable()) return true;
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epoll < 0 || m_wake < 0) {
        closeFd(m_epoll);
        closeFd(m_wake);
        return false;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr; // the wake-up
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev);
    m_thread = std::thread([this] { run(); });
    return true;
}

std::shared_ptr<ChildProcess> PosixSpawnLauncher::launch(const QString& executable,
                                                         const QStringList& arguments, OutputHandler onOutput,
                                                         ExitHandler onExit, OutputHandler onError) {
    std::lock_guard lock(m_mutex);
    if (!startThread()) return nullptr;

    const QByteArray path = QFile::encodeName(executable);
    std::vector<QByteArray> strings{path};
    for (const QString& a : arguments)
        strings.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (onOutput && pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
    int errFds[2] = {-1, -1};
    if (onError && pipe2(errFds, O_CLOEXEC) != 0) {
        closeFd(pipeFds[0]);
        closeFd(pipeFds[1]);
        return nullptr;
    }

    // Everything of ours is close-on-exec, but libraries may not be: close every descriptor above
    // the three standard ones in the child. The pipes go first, in case one took a standard number.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipeFds[1] >= 0) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (errFds[1] >= 0) posix_spawn_file_actions_adddup2(&actions, errFds[1], STDERR_FILENO);
    if (pipeFds[1] < 0) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errFds[1] < 0) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // We block SIGTERM and SIGINT in every thread; the child must start with nothing blocked and
    // every signal at its default action.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    closeFd(pipeFds[1]);
    closeFd(errFds[1]);
    if (rc != 0) {
        closeFd(pipeFds[0]);
        closeFd(errFds[0]);
        return nullptr;
    }

    auto* child = new Watched;
    child->pid = pid;
    child->outFd = pipeFds[0];
    child->errFd = errFds[0];
    for (const int fd : {child->outFd, child->errFd})
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    child->pidfd = pidfdOpen(pid); // close-on-exec by definition
    child->onOutput = std::move(onOutput);
    child->onError = std::move(onError);
    child->onExit = std::move(onExit);
    const int handleFd = child->pidfd >= 0 ? fcntl(child->pidfd, F_DUPFD_CLOEXEC, 0) : -1;
    auto handle = std::make_shared<SpawnedChild>(pid, handleFd, child->state);

    m_pending.push_back(child);
    const quint64 one = 1;
    [[maybe_unused]] const auto n = ::write(m_wake, &one, sizeof one);
    return handle;
}

void PosixSpawnLauncher::shutdown() {
    {
        std::lock_guard lock(m_mutex);
        if (m_shutDown) return;
        m_shutDown = true;
        if (m_wake >= 0) {
            const quint64 one = 1;
            [[maybe_unused]] const auto n = ::write(m_wake, &one, sizeof one);
        }
    }
    if (m_thread.joinable()) m_thread.join();
    for (Watched* child : m_children)
        delete child;
    for (Watched* child : m_pending)
        delete child;
    m_children.clear();
    m_pending.clear();
    closeFd(m_epoll);
    closeFd(m_wake);
}

void PosixSpawnLauncher::adopt(Watched* child) {
    m_children.push_back(child);
    epoll_event ev{};
    if (child->outFd >= 0) {
        ev.events = EPOLLIN;
        ev.data.ptr = &child->outSource;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, child->outFd, &ev);
    }
    if (child->errFd >= 0) {
        ev.events = EPOLLIN;
        ev.data.ptr = &child->errSource;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, child->errFd, &ev);
    }
    if (child->pidfd >= 0) {
        ev.events = EPOLLIN;
        ev.data.ptr = &child->exitSource;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, child->pidfd, &ev);
    }
}

void PosixSpawnLauncher::run() {
    m_readBuffer.resize(kReadSize);
    epoll_event events[16];
    for (;;) {
        const bool polling = std::any_of(m_children.begin(), m_children.end(),
                                         [](const Watched* c) { return c->pidfd < 0 && !c->exited; });
        const int n = epoll_wait(m_epoll, events, 16, polling ? kExitPollMs : -1);
        if (n < 0 && errno != EINTR) return;
        for (int i = 0; i < n; ++i) {
            auto* source = static_cast<Watched::Source*>(events[i].data.ptr);
            if (!source) {
                quint64 count;
                [[maybe_unused]] const auto r = ::read(m_wake, &count, sizeof count);
                std::vector<Watched*> fresh;
                {
                    std::lock_guard lock(m_mutex);
                    if (m_shutDown) return;
                    fresh.swap(m_pending);
                }
                for (Watched* child : fresh)
                    adopt(child);
            } else if (source->kind != Watched::Kind::exit) {
                const bool error = source->kind == Watched::Kind::error;
                if (source->child->fd(error) >= 0) drain(*source->child, error);
            } else if (!source->child->exited) {
                reap(*source->child);
            }
        }
        pollUnwatchedExits();
        // A child is done once it has exited and its output and error have ended.
        std::erase_if(m_children, [](Watched* c) {
            if (!c->exited || c->outFd >= 0 || c->errFd >= 0) return false;
            delete c;
            return true;
        });
    }
}

void PosixSpawnLauncher::drain(Watched& child, bool error) {
    for (;;) {
        const ssize_t n = ::read(child.fd(error), m_readBuffer.data(), m_readBuffer.size());
        if (n > 0) {
            child.handler(error)(QByteArrayView(m_readBuffer.data(), n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        closePipe(child, error); // end of file, or an error that ends the stream all the same
        return;
    }
}

void PosixSpawnLauncher::closePipe(Watched& child, bool error) {
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, child.fd(error), nullptr);
    closeFd(child.fd(error));
    child.handler(error) = nullptr; // releases whatever the handler holds, here on the reading thread
}

void PosixSpawnLauncher::reap(Watched& child) {
    int status = 0;
    const pid_t r = waitpid(child.pid, &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) return; // still running
    // Exited (or reaped by someone else). Hand over what it wrote before saying so.
    if (child.outFd >= 0) drain(child, false);
    if (child.errFd >= 0) drain(child, true);
    child.exited = true;
    child.state->reaped.store(true);
    if (child.pidfd >= 0) {
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, child.pidfd, nullptr);
        closeFd(child.pidfd);
    }
    if (auto onExit = std::exchange(child.onExit, nullptr)) onExit();
}

void PosixSpawnLauncher::pollUnwatchedExits() {
    for (Watched* child : m_children)
        if (child->pidfd < 0 && !child->exited) reap(*child);
}

} // namespace velmora
