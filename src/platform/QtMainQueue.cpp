#include "platform/QtMainQueue.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace velmora {
namespace {

class TimerJob final : public Job {
public:
    QPointer<QTimer> timer;
    void cancel() override {
        Job::cancel();
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }
};

// A finite wait of at least 0 in whole milliseconds; longer than a timer can wait is clamped.
int toMilliseconds(double seconds) {
    const double ms = std::clamp(seconds * 1000.0, 0.0, double(std::numeric_limits<int>::max()));
    return int(std::ceil(ms));
}

// A repeating interval to the nearest millisecond, so that a rate holds: 1/30 s repeats every
// 33 ms, 30 times a second (rounded up to 34 ms it would be 29).
int nearestMilliseconds(double seconds) {
    const double ms = std::clamp(seconds * 1000.0, 0.0, double(std::numeric_limits<int>::max()));
    return int(std::lround(ms));
}

} // namespace

QtMainQueue::QtMainQueue(QObject* parent) : QObject(parent) {}

QtMainQueue& QtMainQueue::shared() {
    static QtMainQueue* queue = new QtMainQueue(QCoreApplication::instance());
    return *queue;
}

void QtMainQueue::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

JobHandle QtMainQueue::after(double seconds, std::function<void()> fn) {
    auto job = std::make_shared<TimerJob>();
    const std::optional<double> wait = definedWait(seconds);
    if (!wait) return job; // never: no timer at all
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    job->timer = timer;
    // The timer's connection holds the job, so a job nobody keeps still runs; the timer dies after firing.
    connect(timer, &QTimer::timeout, this, [job, timer, fn = std::move(fn)] {
        timer->deleteLater();
        if (job->isCancelled()) return;
        job->markFinished();
        fn();
    });
    timer->start(toMilliseconds(*wait));
    return job;
}

JobHandle QtMainQueue::every(double interval, double tolerance, std::function<void()> fn) {
    auto job = std::make_shared<TimerJob>();
    const std::optional<double> wait = definedWait(interval);
    if (!wait) return job; // never
    auto* timer = new QTimer(this);
    // Coarse timers let the kernel batch our wake-ups with others'; a tolerance of a second or
    // more allows whole-second alignment.
    timer->setTimerType(tolerance >= 1.0 ? Qt::VeryCoarseTimer : Qt::CoarseTimer);
    job->timer = timer;
    std::weak_ptr<TimerJob> weak = job;
    // The handle owns a repeating timer: once nobody holds it, the timer stops at its next tick.
    connect(timer, &QTimer::timeout, this, [weak, timer, fn = std::move(fn)] {
        auto strong = weak.lock();
        if (!strong || strong->isCancelled()) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        fn();
    });
    timer->start(std::max(1, nearestMilliseconds(*wait)));
    return job;
}

double QtMainQueue::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double QtMainQueue::wallNow() const {
    using namespace std::chrono;
    return double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1e6;
}

} // namespace velmora
