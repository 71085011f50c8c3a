/*
 * Reads and sets the volume and mute of one output device and passes its changes on through
 * onChange. Two listeners drive it: one on the choice of default output, kept for good, and one on
 * the current device, moved at each switch. A device id of 0 stands for no output: reads then give
 * 0 or false, and writes do nothing.
 */
#include "hud/VolumeController.h"

#include <QPointer>

namespace velmora {
namespace {
constexpr double quietAfterSwitch = 0.6;
} // namespace

VolumeController::VolumeController(MainQueue& queue, AudioHardware& hardware, QObject* parent)
    : QObject(parent), m_queue(queue), m_hardware(hardware) {
    m_device = m_hardware.defaultOutputDevice();
    observeDefaultDevice();
    observeDevice();
}

VolumeController::~VolumeController() {
    // The hardware outlives us: leave no device listener behind. The default listener is never
    // removed; once we are gone it does nothing.
    stopObservingDevice();
}

bool VolumeController::canSetVolume() {
    return m_device != 0 && m_hardware.hasVolume(m_device) && m_hardware.isVolumeSettable(m_device);
}

float VolumeController::volume() {
    return m_device == 0 ? 0.0f : m_hardware.volume(m_device);
}

bool VolumeController::isMuted() {
    return m_device != 0 && m_hardware.hasMute(m_device) && m_hardware.isMuted(m_device);
}

void VolumeController::setVolume(float value) {
    if (m_device != 0) m_hardware.setVolume(m_device, value);
}

void VolumeController::setMuted(bool muted) {
    if (m_device != 0 && m_hardware.hasMute(m_device)) m_hardware.setMuted(m_device, muted);
}

AudioHardware::Listener VolumeController::makeListener(void (VolumeController::*reaction)()) {
    // The hardware may still hold this listener when the controller is gone, so it goes through a
    // weak pointer.
    return AudioHardware::makeListener([weak = QPointer<VolumeController>(this), reaction] {
        if (weak) (weak.data()->*reaction)();
    });
}

void VolumeController::observeDefaultDevice() {
    m_defaultListener = makeListener(&VolumeController::defaultDeviceChanged);
    m_hardware.addDefaultDeviceListener(m_defaultListener);
}

void VolumeController::observeDevice() {
    if (m_device == 0) return;
    m_deviceListener = makeListener(&VolumeController::deviceChanged);
    m_hardware.addDeviceListener(m_device, m_deviceListener);
}

void VolumeController::stopObservingDevice() {
    if (m_device == 0 || !m_deviceListener) return;
    m_hardware.removeDeviceListener(m_device, m_deviceListener);
    m_deviceListener.reset();
}

void VolumeController::defaultDeviceChanged() {
    // Must run before m_device changes, as the listener is removed from the device that m_device
    // names.
    stopObservingDevice();
    m_device = m_hardware.defaultOutputDevice();
    // A switch at 100.0 s silences the device until 100.6 s; another at 100.4 s moves the end to
    // 101.0 s.
    m_quietUntil = m_queue.now() + quietAfterSwitch;
    observeDevice();
}

void VolumeController::deviceChanged() {
    // The end itself is still quiet. The initial minus infinity lets changes through before the
    // first switch.
    if (!(m_queue.now() > m_quietUntil)) return;
    if (!onChange) return;
    onChange(volume(), isMuted());
}

} // namespace velmora
