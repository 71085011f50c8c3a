#pragma once

#include "platform/ScreenWatcher.h"

#include <functional>
#include <memory>

namespace velmora {

// A screen watcher started only once its service is there: until then it answers false and holds
// nothing (no thread, no connection, no library state). The service's presence is looked at on
// each query, which the status monitor makes on its tick anyway. A watcher that fails to start is
// not tried again; one that started keeps following its service from then on.
class DeferredScreenWatcher final : public ScreenWatcher {
public:
    using Present = std::function<bool()>;
    using Start = std::function<std::unique_ptr<ScreenWatcher>()>;

    DeferredScreenWatcher(Present present, Start start);

    bool hasQuery() const override { return true; }
    bool isScreenWatcherPresent() override;

    // Whether the watcher has been started (and started well).
    bool isStarted() const { return m_watcher != nullptr; }

private:
    Present m_present;
    Start m_start;
    std::unique_ptr<ScreenWatcher> m_watcher;
    bool m_failed = false;
};

} // namespace velmora
