#pragma once

namespace velmora {

// Whether the screen is being shared or recorded right now. The query may not exist on a system:
// a backend decides that once and never retries.
class ScreenWatcher {
public:
    virtual ~ScreenWatcher() = default;

    virtual bool hasQuery() const = 0;
    // The query's answer; false when there is no query.
    virtual bool isScreenWatcherPresent() = 0;
};

// A system with no way to tell: screen sharing is never reported.
class MissingScreenWatcher final : public ScreenWatcher {
public:
    bool hasQuery() const override { return false; }
    bool isScreenWatcherPresent() override { return false; }
};

} // namespace velmora
