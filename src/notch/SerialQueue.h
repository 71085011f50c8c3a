#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace velmora {

// Runs jobs one after another, in the order they were given, away from the caller.
class SerialQueue {
public:
    virtual ~SerialQueue() = default;
    // Safe from any thread.
    virtual void async(std::function<void()> job) = 0;
};

// A SerialQueue on a thread of its own at background priority, so that its work stays behind
// interactive work. Destroying it runs what is still queued, then joins the thread.
class ThreadSerialQueue final : public SerialQueue {
public:
    explicit ThreadSerialQueue(std::string label);
    ~ThreadSerialQueue() override;
    ThreadSerialQueue(const ThreadSerialQueue&) = delete;
    ThreadSerialQueue& operator=(const ThreadSerialQueue&) = delete;

    void async(std::function<void()> job) override;

private:
    void run();

    std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once everything above exists
};

} // namespace velmora
