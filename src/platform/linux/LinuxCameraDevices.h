#pragma once

#include "platform/CameraDevices.h"

#include <QObject>

#include <chrono>
#include <map>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace velmora {

// Video devices are the nodes `video<N>` in the device directory (id N). A device runs somewhere
// once some process has held it open for a short settling time: programs that only probe a camera
// to list it open and close it within milliseconds, and must not light the indicator. The device
// itself is never opened here.
//
// Notifications come from inotify: open and close of each watched node, creation and removal of
// nodes in the device directory. Nothing runs while nothing happens: there is no polling. An open
// proves a holder; after a close, the fd links under the proc directory tell whether anyone still
// holds the node. Processes of other users are only seen there when we may read their fd tables
// (root, or the same user).
class LinuxCameraDevices final : public QObject, public CameraDevices {
    Q_OBJECT
public:
    // How long an open must be held before the device counts as running.
    static constexpr std::chrono::milliseconds openSettleTime{10};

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
    // Whether some process holds the device's node open, read from the fd tables now.
    bool isHeldOpen(DeviceId device) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Device {
        std::vector<Listener> listeners;
        int watch = -1;
        // Whether some process holds the node: unknown until the first query and after a close,
        // when the fd tables are read at the next query.
        std::optional<bool> held;
        // Since when it has been held with no break that we could see; kept through a close while
        // the answer is unknown, since a holder found then continues the hold.
        std::optional<Clock::time_point> heldSince;
        // A hold that has not reached the settling time yet and was not reported.
        bool settling = false;
    };

    bool isRunning(const Device& entry, Clock::time_point now) const;
    void resolveHeld(DeviceId device, Device& entry);
    void watchDevice(DeviceId device, Device& entry);
    void unwatchDevice(Device& entry);
    void readEvents();
    void settleHolds();
    void armSettleTimer();
    void notifyDevices(const std::vector<DeviceId>& devices);
    void notifyDeviceList();

    std::string m_deviceDir;
    std::string m_procDir;
    int m_inotify = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_settle = nullptr;
    int m_dirWatch = -1;
    std::vector<Listener> m_listListeners;
    std::map<DeviceId, Device> m_devices;
};

} // namespace velmora
