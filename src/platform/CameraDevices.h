#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// The system's video devices and whether some process is using each. A listener is identified by
// its object: it is removed by passing the same pointer that was added. Listeners are called on
// the main thread, with no arguments; they say "this may have changed", never what the new value is.
class CameraDevices {
public:
    using DeviceId = std::uint32_t;
    using Listener = std::shared_ptr<const std::function<void()>>;

    virtual ~CameraDevices() = default;

    // Every video device, in the system's order; nullopt when the list cannot be read.
    virtual std::optional<std::vector<DeviceId>> deviceList() = 0;
    // Whether any process currently uses the device. An unknown device is not running.
    virtual bool isRunningSomewhere(DeviceId device) = 0;

    // Called when devices appear or disappear.
    virtual void addDeviceListListener(const Listener& listener) = 0;
    virtual void removeDeviceListListener(const Listener& listener) = 0;
    // Called when the device may have started or stopped running somewhere.
    virtual void addRunningListener(DeviceId device, const Listener& listener) = 0;
    virtual void removeRunningListener(DeviceId device, const Listener& listener) = 0;

    static Listener makeListener(std::function<void()> fn) {
        return std::make_shared<const std::function<void()>>(std::move(fn));
    }
};

} // namespace velmora
