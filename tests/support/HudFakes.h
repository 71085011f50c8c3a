/*
 * Stands in for the media-key source, the audio outputs and the display brightness, all in memory.
 * A test sets public fields to choose the answers; the code under test calls the overridden
 * methods, which use those fields and count or record many of the calls. Changing a field or
 * writing a volume notifies nobody: audio listeners run only when the test calls `switchDefault`
 * or `fireDevice`, and key events go through the stored callback.
 */
#pragma once

#include "platform/AudioHardware.h"
#include "platform/BrightnessControl.h"
#include "platform/MediaKeySource.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace velmora::test {

// A key source whose trust and creation the test decides; it keeps the callback so that the test
// can send events through it.
class FakeMediaKeySource final : public MediaKeySource {
public:
    bool trusted = true;
    bool creatable = true;
    int trustQueries = 0;
    int creations = 0; // attempts
    int enables = 0;
    int destroys = 0;
    int retries = 0;
    std::vector<quint32> missing;      // keys held elsewhere while installed
    std::vector<quint32> freedOnRetry; // those of them a retry gets
    Callback callback;

    bool isTrusted() override {
        ++trustQueries;
        return trusted;
    }
    bool create(Callback cb) override {
        ++creations;
        // A refused creation still counts as an attempt, and leaves any callback from an earlier
        // one in place.
        if (!creatable) return false;
        callback = std::move(cb);
        return true;
    }
    void enable() override { ++enables; }
    void destroy() override {
        ++destroys;
        // `installed()` looks only at the callback, so clearing it is what ends the installation.
        callback = nullptr;
    }
    std::vector<quint32> missingKeys() override { return missing; }
    void retryMissing() override {
        ++retries;
        // With `missing` {1, 2, 3} and `freedOnRetry` {2}, a retry leaves {1, 3}. `freedOnRetry`
        // is not used up, so later retries free the same codes again.
        std::erase_if(missing, [this](quint32 code) {
            return std::find(freedOnRetry.begin(), freedOnRetry.end(), code) != freedOnRetry.end();
        });
    }
    bool installed() const { return bool(callback); }
};

// Output devices in memory. A device that is not in `devices` reads as 0 / not muted, as one that
// vanished between two calls.
class FakeAudioHardware final : public AudioHardware {
public:
    struct Device {
        float volume = 0.5f;
        bool muted = false;
        bool hasVolume = true;
        bool settable = true;
        bool hasMute = true;
    };
    std::map<DeviceId, Device> devices;
    DeviceId defaultDevice = 0;
    std::vector<Listener> defaultListeners;
    std::map<DeviceId, std::vector<Listener>> deviceListeners;
    int unmatchedRemovals = 0;
    std::vector<float> volumeWrites;
    std::vector<bool> muteWrites;

    DeviceId defaultOutputDevice() override { return defaultDevice; }
    // The count comes first because `devices[d]` would insert a default device, bringing a
    // vanished one back.
    bool hasVolume(DeviceId d) override { return devices.count(d) && devices[d].hasVolume; }
    bool isVolumeSettable(DeviceId d) override { return devices.count(d) && devices[d].settable; }
    float volume(DeviceId d) override {
        return devices.count(d) && devices[d].hasVolume ? devices[d].volume : 0;
    }
    void setVolume(DeviceId d, float v) override {
        // Recorded before the lookup, so a write to a vanished device is still logged though it
        // changes nothing.
        volumeWrites.push_back(v);
        if (devices.count(d)) devices[d].volume = v;
    }
    bool hasMute(DeviceId d) override { return devices.count(d) && devices[d].hasMute; }
    bool isMuted(DeviceId d) override { return devices.count(d) && devices[d].muted; }
    void setMuted(DeviceId d, bool m) override {
        muteWrites.push_back(m);
        if (devices.count(d)) devices[d].muted = m;
    }
    void addDefaultDeviceListener(const Listener& l) override { defaultListeners.push_back(l); }
    void addDeviceListener(DeviceId d, const Listener& l) override { deviceListeners[d].push_back(l); }
    void removeDeviceListener(DeviceId d, const Listener& l) override {
        auto& list = deviceListeners[d];
        // Removes one equal entry per call, so a listener added twice needs two removals.
        const auto it = std::find(list.begin(), list.end(), l);
        if (it == list.end()) {
            ++unmatchedRemovals;
            return;
        }
        list.erase(it);
    }

    int listenerCount(DeviceId d) { return int(deviceListeners[d].size()); }
    void switchDefault(DeviceId d) {
        // Set before the calls, so that a listener asking for the default device gets the new one.
        defaultDevice = d;
        for (const auto& l : std::vector(defaultListeners))
            (*l)();
    }
    void fireDevice(DeviceId d) {
        // Iterates over a copy, since a listener may add or remove listeners while it runs; one
        // removed midway is still called in this round.
        for (const auto& l : std::vector(deviceListeners[d]))
            (*l)();
    }
};

// Brightness of one display in memory; absent reads and refused writes on demand.
class FakeBrightnessControl final : public BrightnessControl {
public:
    std::optional<float> level = 0.5f; // absent: reads fail
    bool writable = true;
    int reads = 0;
    std::vector<std::pair<DisplayId, float>> writes;

    std::int32_t getBrightness(DisplayId, float* value) override {
        ++reads;
        // A failed read is counted too, and leaves `*value` untouched.
        if (!level) return -1;
        *value = *level;
        return 0;
    }
    std::int32_t setBrightness(DisplayId display, float value) override {
        writes.emplace_back(display, value);
        if (!writable) return -1;
        // Reached only by accepted writes; it also makes an absent level readable again.
        level = value;
        return 0;
    }
};

} // namespace velmora::test
