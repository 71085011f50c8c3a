#pragma once

#include "platform/CameraDevices.h"

#include <QObject>

#include <map>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace velmora {

// Video devices are the nodes `video<N>` in the device directory (id N). A device runs somewhere
// while some process holds it open, found by reading the fd links under the proc directory; the
// device itself is never opened here. Notifications come from inotify: open and close of each
// watched node, creation and removal of nodes in the device directory. Nothing runs while nothing
// happens: there is no polling.
//
// Processes of other users are only seen when we may read their fd tables (root, or the same user).
class LinuxCameraDevices final : public QObject, public CameraDevices {
    Q_OBJECT
public:
    explicit LinuxCameraDevices(const QString& deviceDir = QStringLiteral("/dev"),
                                const QString& procDir = QStringLiteral("/proc"), QObject* parent = nullptr);
    ~LinuxCameraDevices() override;

    std::optional<std::vector<DeviceId>> deviceList() override;
    bool isRunningSomewhere(DeviceId device) override;
    void addDeviceListListener(const Listener& listener) override;
    void removeDeviceListListener(const Listener& listener) override;
    void addRunningListener(DeviceId device, const Listener& listener) override;
    void removeRunningListener(DeviceId device, const Listener& listener) override;

    // The path of a device's node.
    std::string devicePath(DeviceId device) const;

private:
    struct Device {
        std::vector<Listener> listeners;
        int watch = -1;
        // An open was seen that no scan has confirmed yet (see readEvents).
        bool openUnconfirmed = false;
    };

    void watchDevice(DeviceId device, Device& entry);
    void unwatchDevice(Device& entry);
    void readEvents();
    void recheckUnconfirmedOpens();
    void notifyDevices(const std::vector<DeviceId>& devices);
    void notifyDeviceList();

    std::string m_deviceDir;
    std::string m_procDir;
    int m_inotify = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_recheck = nullptr;
    int m_dirWatch = -1;
    std::vector<Listener> m_listListeners;
    std::map<DeviceId, Device> m_devices;
};

} // namespace velmora
