#pragma once

#include <QPointer>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace velmora {

// Every wait a queue is given has a defined meaning: not a number or below zero is no wait (the
// next turn of the loop), +infinity is never (none), anything else is itself.
inline std::optional<double> definedWait(double seconds) {
    if (std::isnan(seconds) || seconds < 0) return 0.0;
    if (std::isinf(seconds)) return std::nullopt;
    return seconds;
}

// A delayed or repeating job on the main thread. Cancelling is final: a cancelled job never runs
// again, even if its wait has already ended and it is queued.
class Job {
public:
    virtual ~Job() = default;
    virtual void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }
    // A one-shot job that has run; set by the queue just before it calls the job's function.
    bool isFinished() const { return m_finished.load(); }
    void markFinished() { m_finished.store(true); }

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
};
using JobHandle = std::shared_ptr<Job>;

// The one way to reach the main thread and its clock. Production uses Qt timers; tests use a
// manual queue whose virtual time only moves when the test advances it.
class MainQueue {
public:
    virtual ~MainQueue() = default;

    // Runs fn on the main thread, in posting order. Safe from any thread.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn once after the given number of seconds unless the job was cancelled meanwhile; see
    // definedWait for waits that are not a number, negative or infinite.
    virtual JobHandle after(double seconds, std::function<void()> fn) = 0;
    // Runs fn every interval seconds while the returned handle is held and not cancelled; the
    // platform may fire up to `tolerance` late to batch wake-ups.
    virtual JobHandle every(double interval, double tolerance, std::function<void()> fn) = 0;
    // Monotonic seconds, for measuring waits.
    virtual double now() const = 0;
    // Seconds since 1970-01-01 00:00 UTC, for instants that are exchanged with others.
    virtual double wallNow() const = 0;

    // The same, but fn does nothing once `owner` is destroyed.
    void post(const QObject* owner, std::function<void()> fn) { post(guarded(owner, std::move(fn))); }
    JobHandle after(double seconds, const QObject* owner, std::function<void()> fn) {
        return after(seconds, guarded(owner, std::move(fn)));
    }
    JobHandle every(double interval, double tolerance, const QObject* owner, std::function<void()> fn) {
        return every(interval, tolerance, guarded(owner, std::move(fn)));
    }

private:
    static std::function<void()> guarded(const QObject* owner, std::function<void()> fn) {
        return [weak = QPointer<const QObject>(owner), fn = std::move(fn)] {
            if (weak) fn();
        };
    }
};

// A job slot of one kind: at most one pending job; starting a new one cancels the previous one,
// and destroying the slot (with its owner) cancels whatever is pending.
class KeptJob {
public:
    KeptJob() = default;
    KeptJob(const KeptJob&) = delete;
    KeptJob& operator=(const KeptJob&) = delete;
    ~KeptJob() { cancel(); }

    void start(MainQueue& queue, double seconds, std::function<void()> fn) {
        cancel();
        m_job = queue.after(seconds, std::move(fn));
    }
    // The same, but the job does nothing once `owner` is destroyed.
    void start(MainQueue& queue, double seconds, const QObject* owner, std::function<void()> fn) {
        cancel();
        m_job = queue.after(seconds, owner, std::move(fn));
    }
    void cancel() {
        if (m_job) m_job->cancel();
        m_job.reset();
    }
    bool isPending() const { return m_job && !m_job->isCancelled() && !m_job->isFinished(); }

private:
    JobHandle m_job;
};

} // namespace velmora
