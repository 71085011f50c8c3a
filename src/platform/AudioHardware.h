#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace velmora {

// The sound system's output devices: which one is the default, its volume and mute state, and
// listeners for changes. A listener is identified by its object: it is removed by passing the same
// pointer that was added. Listeners are called on the main thread and say "this may have changed".
class AudioHardware {
public:
    using DeviceId = std::uint32_t; // 0: no device
    using Listener = std::shared_ptr<const std::function<void()>>;

    virtual ~AudioHardware() = default;

    // The current default output, 0 when there is none or it is not known (yet).
    virtual DeviceId defaultOutputDevice() = 0;

    virtual bool hasVolume(DeviceId device) = 0;
    virtual bool isVolumeSettable(DeviceId device) = 0;
    // 0…1; 0 when it cannot be read.
    virtual float volume(DeviceId device) = 0;
    virtual void setVolume(DeviceId device, float volume) = 0;

    virtual bool hasMute(DeviceId device) = 0;
    // False when it cannot be read.
    virtual bool isMuted(DeviceId device) = 0;
    virtual void setMuted(DeviceId device, bool muted) = 0;

    // Called when the default output changes.
    virtual void addDefaultDeviceListener(const Listener& listener) = 0;
    // Called when the volume or mute state of the device changes, whoever changed it.
    virtual void addDeviceListener(DeviceId device, const Listener& listener) = 0;
    virtual void removeDeviceListener(DeviceId device, const Listener& listener) = 0;

    static Listener makeListener(std::function<void()> fn) {
        return std::make_shared<const std::function<void()>>(std::move(fn));
    }
};

} // namespace velmora
