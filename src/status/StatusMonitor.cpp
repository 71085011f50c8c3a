#include "status/StatusMonitor.h"

#include "platform/ScreenWatcher.h"

#include <QPointer>

namespace velmora {

namespace {
constexpr double screenPollInterval = 2.0;
constexpr double screenPollTolerance = 0.5;
} // namespace

StatusMonitor::StatusMonitor(MainQueue& queue, CameraDevices& cameras, ScreenWatcher& screenWatcher,
                             QObject* parent)
    : QObject(parent), m_queue(queue), m_cameras(cameras), m_screenWatcher(screenWatcher) {}

StatusMonitor::~StatusMonitor() {
    // The devices outlive us: leave no listener of ours registered with them.
    unwatchCameras();
    if (m_devicesListener) m_cameras.removeDeviceListListener(m_devicesListener);
    if (m_screenTimer) m_screenTimer->cancel();
}

void StatusMonitor::setCameraMonitoring(bool enabled) {
    if (!enabled) {
        unwatchCameras();
        if (m_devicesListener) {
            m_cameras.removeDeviceListListener(m_devicesListener);
            m_devicesListener.reset();
        }
        setCameraOn(false);
        return;
    }
    if (m_devicesListener) return;
    m_devicesListener = makeListener(&StatusMonitor::deviceListChanged);
    m_cameras.addDeviceListListener(m_devicesListener);
    watchCameras();
}

void StatusMonitor::setScreenMonitoring(bool enabled) {
    if (m_screenTimer) m_screenTimer->cancel();
    m_screenTimer.reset();
    if (enabled && m_screenWatcher.hasQuery()) {
        pollScreenSharing();
        m_screenTimer =
            m_queue.every(screenPollInterval, screenPollTolerance, this, [this] { pollScreenSharing(); });
    } else {
        setScreenShared(false);
    }
}

std::vector<CameraDevices::DeviceId> StatusMonitor::cameraDevices() {
    // A list that cannot be read watches nothing; the device-list listener stays, so a later
    // change of the list tries again.
    return m_cameras.deviceList().value_or(std::vector<CameraDevices::DeviceId>{});
}

void StatusMonitor::watchCameras() {
    unwatchCameras();
    m_cameraListener = makeListener(&StatusMonitor::refreshCamera);
    m_watchedCameras = cameraDevices();
    for (const auto device : m_watchedCameras)
        m_cameras.addRunningListener(device, m_cameraListener);
    refreshCamera();
}

void StatusMonitor::deviceListChanged() {
    // A notification that was already under way when monitoring was turned off must not start
    // watching again.
    if (m_devicesListener) watchCameras();
}

void StatusMonitor::unwatchCameras() {
    if (!m_cameraListener) return;
    for (const auto device : m_watchedCameras)
        m_cameras.removeRunningListener(device, m_cameraListener);
    m_watchedCameras.clear();
    m_cameraListener.reset();
}

void StatusMonitor::refreshCamera() {
    bool running = false;
    for (const auto device : m_watchedCameras) {
        if (m_cameras.isRunningSomewhere(device)) {
            running = true;
            break;
        }
    }
    setCameraOn(running);
}

void StatusMonitor::pollScreenSharing() {
    setScreenShared(m_screenWatcher.isScreenWatcherPresent());
}

CameraDevices::Listener StatusMonitor::makeListener(void (StatusMonitor::*reaction)()) {
    // The devices call their listeners on the main thread; a listener outliving us does nothing.
    return CameraDevices::makeListener([weak = QPointer<StatusMonitor>(this), reaction] {
        if (weak) (weak.data()->*reaction)();
    });
}

void StatusMonitor::setCameraOn(bool on) {
    if (m_isCameraOn == on) return;
    m_isCameraOn = on;
    emit isCameraOnChanged();
}

void StatusMonitor::setScreenShared(bool shared) {
    if (m_isScreenShared == shared) return;
    m_isScreenShared = shared;
    emit isScreenSharedChanged();
}

} // namespace velmora
