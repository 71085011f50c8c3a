#pragma once

#include "platform/AudioHardware.h"
#include "platform/MainQueue.h"

#include <QObject>

#include <functional>
#include <limits>

namespace velmora {

// Volume and mute of the default output, following the default as the user switches outputs, and
// one callback for every volume or mute change of that output, whoever made it. For 0.6 s after
// the default output changes, its notifications are ignored. Main thread only.
class VolumeController final : public QObject {
    Q_OBJECT
public:
    using DeviceId = AudioHardware::DeviceId;

    // Binds to the current default output at once. `hardware` must outlive the controller.
    VolumeController(MainQueue& queue, AudioHardware& hardware, QObject* parent = nullptr);
    ~VolumeController() override;

    // Called with the values read at that moment; not for the switch of the output itself.
    std::function<void(float volume, bool muted)> onChange;

    DeviceId device() const { return m_device; }
    bool canSetVolume();
    float volume();
    bool isMuted();
    // `value` is already within 0…1.
    void setVolume(float value);
    void setMuted(bool muted);

private:
    void observeDefaultDevice();
    void observeDevice();
    void stopObservingDevice();
    void defaultDeviceChanged();
    void deviceChanged();
    AudioHardware::Listener makeListener(void (VolumeController::*reaction)());

    MainQueue& m_queue;
    AudioHardware& m_hardware;
    DeviceId m_device = 0;
    AudioHardware::Listener m_deviceListener;
    AudioHardware::Listener m_defaultListener;
    double m_quietUntil = -std::numeric_limits<double>::infinity();
};

} // namespace velmora
