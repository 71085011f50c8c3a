#pragma once

#include "platform/MainQueue.h"

#include <functional>
#include <map>

namespace velmora {

// Drives frames while something on a panel moves and stops when all has settled, so a notch at
// rest never wakes up. Frames come from the main-thread queue, so tests run them on virtual time.
class FrameClock {
public:
    // Called once a frame with the queue's time; returns whether it needs another frame.
    using Listener = std::function<bool(double now)>;

    static constexpr double defaultInterval = 1.0 / 60;

    explicit FrameClock(MainQueue& queue, double interval = defaultInterval);
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;
    ~FrameClock();

    int addListener(Listener listener);
    void removeListener(int id);

    // Something started to move: frames run until no listener needs one.
    void wake();
    bool isRunning() const { return m_job != nullptr; }
    double now() const { return m_queue.now(); }
    MainQueue& queue() const { return m_queue; }

private:
    void tick();
    void stop();

    MainQueue& m_queue;
    double m_interval;
    JobHandle m_job;
    std::map<int, Listener> m_listeners;
    int m_nextId = 1;
};

} // namespace velmora
