/*
 * Holds posted functions in a deque behind a mutex, and timers in an unsorted vector ranked by due
 * time, then by sequence number. Timers and the clock have no lock, so they belong to one thread,
 * while post() may come from another. advance() alternates between draining the posts and running
 * the earliest timer due by its target.
 */
#include "ManualMainQueue.h"

#include <algorithm>

namespace velmora::test {

void ManualMainQueue::post(std::function<void()> fn) {
    std::lock_guard lock(m_postedMutex);
    m_posted.push_back(std::move(fn));
}

JobHandle ManualMainQueue::after(double seconds, std::function<void()> fn) {
    auto job = std::make_shared<Job>();
    const std::optional<double> wait = definedWait(seconds);
    if (!wait) return job; // never, as in the real queue
    m_timers.push_back({m_now + *wait, m_seq++, 0.0, job, {}, std::move(fn)});
    return job;
}

JobHandle ManualMainQueue::every(double interval, double /*tolerance*/, std::function<void()> fn) {
    // Like the real queue, the handle owns a repeating timer: the queue only keeps it weakly.
    auto job = std::make_shared<Job>();
    const std::optional<double> wait = definedWait(interval);
    if (!wait) return job;
    // An interval of 0 marks a one-shot timer, so a zero step is raised to 1e-9 to stay repeating.
    const double step = std::max(1e-9, *wait);
    m_timers.push_back({m_now + step, m_seq++, step, nullptr, job, std::move(fn)});
    return job;
}

void ManualMainQueue::runPosted() {
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(m_postedMutex);
            if (m_posted.empty()) return;
            fn = std::move(m_posted.front());
            m_posted.pop_front();
        }
        // Runs with the lock released, so fn may call post() itself.
        fn();
    }
}

void ManualMainQueue::advance(double seconds) {
    const double target = m_now + std::max(0.0, seconds);
    for (;;) {
        // Posts go first, as they may add or cancel timers.
        runPosted();
        auto it = std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
            return a.due < b.due || (a.due == b.due && a.seq < b.seq);
        });
        if (it == m_timers.end() || it->due > target) break;
        // Taken out before it runs: the callback may add timers and reallocate the vector.
        Timer timer = std::move(*it);
        m_timers.erase(it);
        m_now = std::max(m_now, timer.due);
        if (!isLive(timer)) continue;
        if (timer.interval > 0) {
            // Counted from the due time: every 2 s, advance(5) from 0 runs at 2 and 4 and leaves
            // 6.
            m_timers.push_back({timer.due + timer.interval, m_seq++, timer.interval, nullptr,
                                timer.repeatingHandle, timer.fn});
            timer.fn();
        } else {
            timer.job->markFinished();
            timer.fn();
        }
    }
    m_now = target;
    runPosted();
}

bool ManualMainQueue::isLive(const Timer& t) {
    if (t.interval > 0) {
        const auto handle = t.repeatingHandle.lock();
        return handle && !handle->isCancelled();
    }
    return t.job && !t.job->isCancelled();
}

int ManualMainQueue::pendingTimers() const {
    return int(std::count_if(m_timers.begin(), m_timers.end(), isLive));
}

double ManualMainQueue::nextDue() const {
    double best = -1;
    for (const auto& t : m_timers)
        if (isLive(t) && (best < 0 || t.due < best)) best = t.due;
    return best;
}

} // namespace velmora::test
