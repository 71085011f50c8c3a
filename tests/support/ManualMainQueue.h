#pragma once

#include "platform/MainQueue.h"

#include <deque>
#include <mutex>
#include <vector>

namespace velmora::test {

// MainQueue on virtual time: nothing runs until the test calls runPosted() or advance(), and the
// clock moves only by advance(). A 30-second wait costs nothing.
class ManualMainQueue final : public MainQueue {
public:
    explicit ManualMainQueue(double wallStart = 1'700'000'000.0) : m_wallStart(wallStart) {}

    using MainQueue::after;
    using MainQueue::every;
    using MainQueue::post;
    void post(std::function<void()> fn) override;
    JobHandle after(double seconds, std::function<void()> fn) override;
    JobHandle every(double interval, double tolerance, std::function<void()> fn) override;
    // Each reading of the clock moves it on by the drift: slow work between two readings.
    double now() const override { return m_now += m_drift; }
    double wallNow() const override { return m_wallStart + m_now; }

    // Runs everything posted so far, and what those posts post in turn.
    void runPosted();
    // Moves the clock forward, running each timer that falls due, in time order, at its due time.
    void advance(double seconds);
    // Timers still waiting (cancelled ones excluded).
    int pendingTimers() const;
    // Due time of the earliest waiting timer, or a negative value when none waits.
    double nextDue() const;
    void setDrift(double secondsPerReading) { m_drift = secondsPerReading; }

private:
    struct Timer {
        double due;
        unsigned long seq;
        double interval; // 0 for a one-shot job
        JobHandle job;
        std::weak_ptr<Job> repeatingHandle;
        std::function<void()> fn;
    };

    static bool isLive(const Timer& t);

    mutable double m_now = 0;
    double m_drift = 0;
    double m_wallStart;
    unsigned long m_seq = 0;
    std::vector<Timer> m_timers;
    mutable std::mutex m_postedMutex;
    std::deque<std::function<void()>> m_posted;
};

} // namespace velmora::test
