#pragma once

#include "platform/MainQueue.h"

#include <QObject>

namespace velmora {

// MainQueue on the Qt event loop of the thread that creates it (the main thread).
class QtMainQueue final : public QObject, public MainQueue {
    Q_OBJECT
public:
    explicit QtMainQueue(QObject* parent = nullptr);

    // The process-wide queue, created on first use on the main thread.
    static QtMainQueue& shared();

    using MainQueue::after;
    using MainQueue::every;
    using MainQueue::post;
    void post(std::function<void()> fn) override;
    JobHandle after(double seconds, std::function<void()> fn) override;
    JobHandle every(double interval, double tolerance, std::function<void()> fn) override;
    double now() const override;
    double wallNow() const override;
};

} // namespace velmora
