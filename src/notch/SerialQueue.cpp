#include "notch/SerialQueue.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velmora {
namespace {

// Nice value of the queue's thread: below interactive work, above idle work.
constexpr int backgroundNice = 10;
// The kernel keeps at most 15 characters of a thread's name.
constexpr std::size_t threadNameLength = 15;

} // namespace

ThreadSerialQueue::ThreadSerialQueue(std::string label)
    : m_label(std::move(label)), m_thread([this] { run(); }) {}

ThreadSerialQueue::~ThreadSerialQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void ThreadSerialQueue::async(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void ThreadSerialQueue::run() {
    // The end of a reverse-domain label tells the threads apart ("Velmora.menubar").
    const std::string name =
        m_label.size() > threadNameLength ? m_label.substr(m_label.size() - threadNameLength) : m_label;
    pthread_setname_np(pthread_self(), name.c_str());
    // Only this thread: on Linux each thread has its own nice value. Never raise it.
    const id_t tid = id_t(gettid());
    if (getpriority(PRIO_PROCESS, tid) < backgroundNice) setpriority(PRIO_PROCESS, tid, backgroundNice);

    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) return; // stopping, and nothing left to run
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

} // namespace velmora
