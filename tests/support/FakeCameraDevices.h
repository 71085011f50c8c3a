#pragma once

#include "platform/CameraDevices.h"
#include "platform/ScreenWatcher.h"

#include <algorithm>
#include <map>
#include <set>

namespace velmora::test {

// Camera devices in memory. Notifications are delivered only when the test fires them; every
// listener ever added is kept in `everAdded`, so a test can call one after it was removed, as a
// late notification would.
class FakeCameraDevices final : public CameraDevices {
public:
    std::optional<std::vector<DeviceId>> devices = std::vector<DeviceId>{};
    std::set<DeviceId> running;
    std::vector<DeviceId> checked; // every isRunningSomewhere call, in order
    int listQueries = 0;
    int unmatchedRemovals = 0; // removals of a listener that was not registered there

    std::vector<Listener> listListeners;
    std::map<DeviceId, std::vector<Listener>> runningListeners;
    std::vector<Listener> everAdded;

    std::optional<std::vector<DeviceId>> deviceList() override {
        ++listQueries;
        return devices;
    }
    bool isRunningSomewhere(DeviceId device) override {
        checked.push_back(device);
        return running.count(device) > 0;
    }
    void addDeviceListListener(const Listener& listener) override {
        listListeners.push_back(listener);
        everAdded.push_back(listener);
    }
    void removeDeviceListListener(const Listener& listener) override { remove(listListeners, listener); }
    void addRunningListener(DeviceId device, const Listener& listener) override {
        runningListeners[device].push_back(listener);
        everAdded.push_back(listener);
    }
    void removeRunningListener(DeviceId device, const Listener& listener) override {
        remove(runningListeners[device], listener);
        if (runningListeners[device].empty()) runningListeners.erase(device);
    }

    void fireDeviceList() {
        for (const auto& l : std::vector<Listener>(listListeners))
            (*l)();
    }
    void fireRunning(DeviceId device) {
        for (const auto& l : std::vector<Listener>(runningListeners[device]))
            (*l)();
    }
    int runningListenerCount() const {
        int n = 0;
        for (const auto& [device, list] : runningListeners)
            n += int(list.size());
        return n;
    }

private:
    void remove(std::vector<Listener>& list, const Listener& listener) {
        const auto it = std::find(list.begin(), list.end(), listener);
        if (it == list.end()) {
            ++unmatchedRemovals;
            return;
        }
        list.erase(it);
    }
};

// A screen-sharing query that exists, or not, and answers what the test sets.
class FakeScreenWatcher final : public ScreenWatcher {
public:
    bool available = true;
    bool present = false;
    int queries = 0;

    bool hasQuery() const override { return available; }
    bool isScreenWatcherPresent() override {
        ++queries;
        return available && present;
    }
};

} // namespace velmora::test
