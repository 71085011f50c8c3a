#include "views/FrameClock.h"

#include <vector>

namespace velmora {

FrameClock::FrameClock(MainQueue& queue, double interval)
    : m_queue(queue), m_interval(interval > 0 ? interval : defaultInterval) {}

FrameClock::~FrameClock() {
    stop();
}

int FrameClock::addListener(Listener listener) {
    const int id = m_nextId++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void FrameClock::removeListener(int id) {
    m_listeners.erase(id);
}

void FrameClock::wake() {
    // Something started to move: full frames at once, whatever rate ran before.
    if (m_job && m_running == m_interval) return;
    run(m_interval);
}

void FrameClock::run(double interval) {
    stop();
    m_running = interval;
    // A quarter frame of slack lets the platform batch our wake-ups with others' without a visible stutter.
    m_job = m_queue.every(interval, interval / 4, [this] { tick(); });
}

void FrameClock::stop() {
    if (m_job) m_job->cancel();
    m_job.reset();
}

void FrameClock::tick() {
    const double now = m_queue.now();
    // A listener may add or remove listeners while it runs: walk a snapshot of the ids.
    std::vector<int> ids;
    ids.reserve(m_listeners.size());
    for (const auto& [id, listener] : m_listeners)
        ids.push_back(id);
    bool needed = false;
    bool full = false;
    for (int id : ids) {
        const auto it = m_listeners.find(id);
        if (it == m_listeners.end()) continue;
        const Need need = it->second(now);
        needed = needed || need.more;
        full = full || (need.more && !need.isRelaxed);
    }
    if (!needed) {
        stop();
        return;
    }
    const double interval = full ? m_interval : 2 * m_interval;
    if (interval != m_running) run(interval);
}

} // namespace velmora
