#pragma once

#include "platform/MainQueue.h"

#include <functional>
#include <map>

namespace velmora {

// Drives frames while something on a panel moves and stops when all has settled, so a notch at
// rest never wakes up. Frames come from the main-thread queue, so tests run them on virtual time.
class FrameClock {
public:
    // What a listener needs after a frame: nothing more, frames at the full rate, or relaxed frames
    // at half the rate (a bouncing waveform a few points tall looks the same at 30 frames a second,
    // for half the wake-ups). A plain bool means full frames or none.
    struct Need {
        Need(bool more) : more(more) {}
        static Need relaxed() {
            Need n(true);
            n.isRelaxed = true;
            return n;
        }
        bool more;
        bool isRelaxed = false;
    };
    // Called once a frame with the queue's time.
    using Listener = std::function<Need(double now)>;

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
    // Seconds between frames now; 0 while stopped.
    double runningInterval() const { return m_job ? m_running : 0; }
    double now() const { return m_queue.now(); }
    MainQueue& queue() const { return m_queue; }

private:
    void tick();
    void run(double interval);
    void stop();

    MainQueue& m_queue;
    double m_interval;
    double m_running = 0; // the interval the job runs at
    JobHandle m_job;
    std::map<int, Listener> m_listeners;
    int m_nextId = 1;
};

} // namespace velmora
