#pragma once

#include "platform/ScreenWatcher.h"

#include <atomic>
#include <memory>
#include <string>

namespace velmora {

// The screen is being watched while PipeWire carries a screen cast (see ScreenCastNodes for
// which nodes count). A thread of its own follows the PipeWire graph and keeps the answer in an
// atomic flag, so a query costs no round trip and never waits. Nothing runs on that thread while
// the graph does not change.
//
// When the daemon goes away the answer is false, and the watcher connects again when the daemon's
// socket reappears: the socket's directory is watched with inotify, with a few quick retries for a
// socket that exists before it accepts. Where no directory can be watched it retries with a
// growing wait (up to 30 s).
class PipeWireScreenWatcher final : public ScreenWatcher {
public:
    // Null when the PipeWire library cannot be used (its plugins or modules missing).
    static std::unique_ptr<PipeWireScreenWatcher> create();
    // The watcher the application uses: started once the daemon's socket is there (a session
    // whose services start in any order may bring it later), as until then its thread and
    // connection would only cost memory. With no folder for the socket there is no way to tell.
    static std::unique_ptr<ScreenWatcher> createWhenDaemonAppears();
    ~PipeWireScreenWatcher() override;
    PipeWireScreenWatcher(const PipeWireScreenWatcher&) = delete;
    PipeWireScreenWatcher& operator=(const PipeWireScreenWatcher&) = delete;

    bool hasQuery() const override { return true; }
    bool isScreenWatcherPresent() override { return m_watched.load(std::memory_order_relaxed); }

    // Connected to a daemon right now.
    bool isConnected() const { return m_connected.load(std::memory_order_relaxed); }
    // Whether a daemon that starts later is noticed without polling.
    bool watchesForDaemon() const;

    // Where the client library looks for the daemon's socket: PIPEWIRE_REMOTE (a name, or a
    // path), by default "pipewire-0", in PIPEWIRE_RUNTIME_DIR, else XDG_RUNTIME_DIR, else
    // USERPROFILE. `dir` is empty when none of them is set.
    struct SocketPlace {
        std::string dir;
        std::string name;
    };
    static SocketPlace daemonSocket();

    struct Loop;

private:
    explicit PipeWireScreenWatcher(SocketPlace place);
    // On the daemon's socket at `place`, whatever the environment says by the time it starts.
    static std::unique_ptr<PipeWireScreenWatcher> create(SocketPlace place);

    std::atomic<bool> m_watched{false};
    std::atomic<bool> m_connected{false};
    std::unique_ptr<Loop> m_loop;
};

} // namespace velmora
