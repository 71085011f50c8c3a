#pragma once

#include "platform/ChildProcess.h"

#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

// ChildProcessLauncher on posix_spawn. One background thread (started with the first launch)
// reads every child's standard output and error and reaps every child, watching pipes and pidfds
// with epoll; the handlers run there.
class PosixSpawnLauncher final : public ChildProcessLauncher {
public:
    PosixSpawnLauncher();
    ~PosixSpawnLauncher() override;
    PosixSpawnLauncher(const PosixSpawnLauncher&) = delete;
    PosixSpawnLauncher& operator=(const PosixSpawnLauncher&) = delete;

    std::shared_ptr<ChildProcess> launch(const QString& executable, const QStringList& arguments,
                                         OutputHandler onOutput, ExitHandler onExit,
                                         OutputHandler onError = {}) override;

    // Stops the background thread and waits for it: no handler runs once this returns, and later
    // launches fail. Children keep running. Call before whatever the handlers reach goes away.
    void shutdown();

    struct Watched;

private:
    void run();
    bool startThread();
    void adopt(Watched* child);
    void drain(Watched& child, bool error);
    void closePipe(Watched& child, bool error);
    void reap(Watched& child);
    void pollUnwatchedExits();

    std::mutex m_mutex;
    std::vector<Watched*> m_pending; // launched, not yet handed to the thread (guarded by m_mutex)
    bool m_shutDown = false;         // guarded by m_mutex
    std::thread m_thread;
    int m_epoll = -1;
    int m_wake = -1; // eventfd: new children or shutdown

    // Owned by the thread.
    std::vector<Watched*> m_children;
    std::vector<char> m_readBuffer;
};

} // namespace velmora
