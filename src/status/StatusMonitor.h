#pragma once

#include "platform/CameraDevices.h"
#include "platform/MainQueue.h"

#include <QObject>

#include <vector>

namespace velmora {

class ScreenWatcher;

// Whether a camera is in use by any process and whether the screen is being shared. Camera use
// follows the devices' notifications; screen sharing is polled every 2 seconds. Each half is
// switched on and off on its own. Main thread only.
class StatusMonitor final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isCameraOn READ isCameraOn NOTIFY isCameraOnChanged)
    Q_PROPERTY(bool isScreenShared READ isScreenShared NOTIFY isScreenSharedChanged)

public:
    // `cameras` and `screenWatcher` must outlive the monitor.
    StatusMonitor(MainQueue& queue, CameraDevices& cameras, ScreenWatcher& screenWatcher,
                  QObject* parent = nullptr);
    ~StatusMonitor() override;

    bool isCameraOn() const { return m_isCameraOn; }
    bool isScreenShared() const { return m_isScreenShared; }

    void setCameraMonitoring(bool enabled);
    void setScreenMonitoring(bool enabled);

signals:
    void isCameraOnChanged();
    void isScreenSharedChanged();

private:
    std::vector<CameraDevices::DeviceId> cameraDevices();
    void watchCameras();
    void deviceListChanged();
    void unwatchCameras();
    void refreshCamera();
    void pollScreenSharing();
    // A listener that runs `reaction`, and nothing once the monitor is gone.
    CameraDevices::Listener makeListener(void (StatusMonitor::*reaction)());
    void setCameraOn(bool on);
    void setScreenShared(bool shared);

    MainQueue& m_queue;
    CameraDevices& m_cameras;
    ScreenWatcher& m_screenWatcher;

    bool m_isCameraOn = false;
    bool m_isScreenShared = false;
    CameraDevices::Listener m_cameraListener;
    // Present exactly while camera monitoring is on.
    CameraDevices::Listener m_devicesListener;
    std::vector<CameraDevices::DeviceId> m_watchedCameras;
    JobHandle m_screenTimer;
};

} // namespace velmora
