#pragma once

#include "platform/CameraDevices.h"

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace velmora {

// Video devices are the nodes `video<N>` in the device directory (id N) that can capture: udev's
// database entry of the node says so with ":capture:" in ID_V4L_CAPABILITIES. Codec
// (memory-to-memory), output and metadata nodes lack it and are left out; a node that udev has no
// entry for (or that is no character device, as in tests) is kept. A device runs somewhere
// once some process has held it open for a short settling time: programs that only probe a camera
// to list it open and close it within milliseconds, and must not light the indicator. The device
// itself is never opened here.
//
// Notifications come from inotify: open and close of each watched node, creation and removal of
// nodes in the device directory. Nothing runs while nothing happens: there is no polling. An open
// proves a holder; after a close, the fd links under the proc directory tell whether anyone still
// holds the node. Processes of other users are only seen there when we may read their fd tables
// (root, or the same user). Reading every fd table takes tens of milliseconds on a busy machine, so
// it runs on a thread of its own and only its answer comes back to the main thread; until then a
// query gives the last known answer.
class LinuxCameraDevices final : public QObject, public CameraDevices {
    Q_OBJECT
public:
    // How long an open must be held before the device counts as running.
    static constexpr std::chrono::milliseconds openSettleTime{10};

    explicit LinuxCameraDevices(const QString& deviceDir = QStringLiteral("/dev"),
                                const QString& procDir = QStringLiteral("/proc"),
                                const QString& udevDataDir = QStringLiteral("/run/udev/data"),
                                QObject* parent = nullptr);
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
    // Whether udev lets the node count as a camera (see above); the node itself is not opened.
    bool canCapture(const char* nodeName, int dirFd) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Device {
        std::vector<Listener> listeners;
        int watch = -1;
        // Whether some process holds the node, as last known: unknown until the first answer.
        // Kept through a close while the fd tables are read, since a holder found then
        // continues the hold.
        std::optional<bool> held;
        // Since when it has been held with no break that we could see.
        std::optional<Clock::time_point> heldSince;
        // A hold that has not reached the settling time yet and was not reported.
        bool settling = false;
        // Counts the node's events; an answer asked for before a later event is stale.
        unsigned events = 0;
        // An answer for the latest event is on its way.
        bool scanPending = false;
    };

    // Reads fd tables in the order asked, one device at a time, and posts each answer back.
    class Scanner {
    public:
        explicit Scanner(LinuxCameraDevices& owner);
        ~Scanner();
        void request(DeviceId device, unsigned events);

    private:
        void run();
        LinuxCameraDevices& m_owner;
        std::mutex m_mutex;
        std::condition_variable m_wake;
        // At most one request per device: a newer one replaces the waiting one.
        std::deque<std::pair<DeviceId, unsigned>> m_requests;
        bool m_stopping = false;
        std::thread m_thread; // last: starts once everything above exists
    };

    bool isRunning(const Device& entry, Clock::time_point now) const;
    void askHeld(DeviceId device, Device& entry);
    void applyHeld(DeviceId device, unsigned events, bool held);
    void watchDevice(DeviceId device, Device& entry);
    void unwatchDevice(Device& entry);
    void readEvents();
    void settleHolds();
    void armSettleTimer();
    void notifyDevices(const std::vector<DeviceId>& devices);
    void notifyDeviceList();

    std::string m_deviceDir;
    std::string m_procDir;
    std::string m_udevDataDir;
    int m_inotify = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_settle = nullptr;
    int m_dirWatch = -1;
    std::vector<Listener> m_listListeners;
    std::map<DeviceId, Device> m_devices;
    std::unique_ptr<Scanner> m_scanner; // last: its thread ends before anything it reads goes
};

} // namespace velmora
