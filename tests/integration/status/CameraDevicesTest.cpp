// The inotify and /proc backend of the camera devices on a temporary device directory, with files
// that the test itself opens and closes, under the status monitor and the real event loop.
#include "ProcessCrowd.h"
#include "platform/QtMainQueue.h"
#include "platform/ScreenWatcher.h"
#include "platform/linux/kernel/LinuxCameraDevices.h"
#include "status/StatusMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace velmora;
using DeviceIds = std::vector<CameraDevices::DeviceId>;

namespace {

// One pass of the event loop, without waiting: whatever inotify has queued by now is handled.
void turn() {
    QCoreApplication::processEvents();
}

bool makeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// A descriptor held open by this process, as a camera program holds its device.
class OpenFile {
public:
    explicit OpenFile(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() { close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    bool isOpen() const { return m_fd >= 0; }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// The status monitor over the real backend, with camera monitoring on.
struct Watched {
    Watched(const QString& dev, const QString& proc) : devices(dev, proc) {
        monitor.setCameraMonitoring(true);
    }
    QtMainQueue queue;
    LinuxCameraDevices devices;
    MissingScreenWatcher screen;
    StatusMonitor monitor{queue, devices, screen};
    QSignalSpy spy{&monitor, &StatusMonitor::isCameraOnChanged};
};

} // namespace

class CameraDevicesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    QString dev() const { return m_root->filePath("dev"); }
    QString node(int n) const { return dev() + "/video" + QString::number(n); }

private slots:
    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        QVERIFY(QDir(m_root->path()).mkpath("dev"));
    }

    void deviceListHoldsVideoNodesOnly() {
        for (const char* name : {"video0", "video10", "video2", "video4294967295", "video01", "video",
                                 "videoX", "video4294967296", "video-1", "null", "video1"})
            QVERIFY(makeFile(dev() + "/" + name));
        QVERIFY(QDir(dev()).mkdir("video3"));
        QVERIFY(QFile::link(node(0), node(5)));

        LinuxCameraDevices devices(dev(), "/proc");
        QCOMPARE(devices.deviceList(), std::optional(DeviceIds{0, 1, 2, 10, 4294967295u}));

        LinuxCameraDevices missing(m_root->filePath("nothing-here"), "/proc");
        QCOMPARE(missing.deviceList(), std::optional<DeviceIds>());
        QVERIFY(!missing.isRunningSomewhere(0));
    }

    void onlyNodesThatCanCaptureAreCameras() {
        // Character devices of a made-up major number: the test never opens them, nor does the code.
        if (::geteuid() != 0) QSKIP("making device nodes needs root");
        const QString udev = m_root->filePath("udev");
        QVERIFY(QDir(m_root->path()).mkpath("udev"));
        struct Case {
            int node;
            const char* entry; // nullptr: udev has no entry
        };
        const Case cases[] = {
            {0, "I:1\nE:ID_V4L_VERSION=2\nE:ID_V4L_CAPABILITIES=:capture:\nG:uaccess\n"},
            {1, "E:ID_V4L_CAPABILITIES=:video_output:\n"}, // an output or codec node
            {2, "E:ID_V4L_CAPABILITIES=:\n"},              // a camera's metadata node
            {3, nullptr},
            {4, "E:ID_V4L_VERSION=2\n"}, // known to udev, capabilities not
            {5, "E:ID_V4L_CAPABILITIES=:video_output:capture:\nE:X=:capture:\n"},
            {6, "E:ID_SERIAL=capture\nE:ID_V4L_CAPABILITIES=:radio:\n"},
        };
        for (const Case& c : cases) {
            QVERIFY(::mknod(QFile::encodeName(node(c.node)).constData(), S_IFCHR | 0600,
                            makedev(250, 40 + c.node)) == 0);
            if (!c.entry) continue;
            QFile entry(udev + QString("/c250:%1").arg(40 + c.node));
            QVERIFY(entry.open(QIODevice::WriteOnly) && entry.write(c.entry) > 0);
        }
        QVERIFY(makeFile(node(7))); // no device numbers to look up: kept

        LinuxCameraDevices devices(dev(), "/proc", udev);
        QCOMPARE(devices.deviceList(), std::optional(DeviceIds{0, 3, 4, 5, 7}));
    }

    void theMainThreadAnswersWhileACloseIsChecked() {
        // A few hundred busy processes make the fd tables slow to read.
        const ProcessCrowd crowd(400, 40, m_root->path());
        QVERIFY(crowd.size() > 0 || processCount() >= 400);
        QVERIFY(makeFile(node(0)));
        Watched w(dev(), "/proc");
        // What reading every fd table costs on this thread, here and now: a main thread that did
        // the reading itself would wait about this long. A loaded machine makes both slower.
        QElapsedTimer scan;
        scan.start();
        for (int i = 0; i < 3; ++i)
            QVERIFY(!w.devices.isHeldOpen(0));
        const qint64 scanMs = scan.elapsed() / 3;
        std::vector<qint64> waits;
        for (int round = 0; round < 5; ++round) {
            OpenFile camera(node(0));
            QTRY_VERIFY_WITH_TIMEOUT(w.monitor.isCameraOn(), 5000);
            camera.close();
            // From the close to a job posted on the main queue: the close's event is handled
            // in between.
            QElapsedTimer elapsed;
            elapsed.start();
            bool probed = false;
            w.queue.post([&probed] { probed = true; });
            while (!probed)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            waits.push_back(elapsed.elapsed());
            QTRY_VERIFY_WITH_TIMEOUT(!w.monitor.isCameraOn(), 5000);
        }
        std::sort(waits.begin(), waits.end());
        const qint64 bound = std::max<qint64>(16, scanMs / 2);
        QVERIFY2(
            waits[waits.size() / 2] < bound,
            qPrintable(QString("median wait %1 ms, a scan %2 ms").arg(waits[waits.size() / 2]).arg(scanMs)));
    }

    void heldOpenTurnsOnAndLastCloseTurnsOff() {
        // The fd tables scanned are the machine's real ones: this process's descriptors are found.
        QVERIFY(makeFile(node(0)) && makeFile(node(1)));
        Watched w(dev(), "/proc");
        turn();
        QVERIFY(!w.monitor.isCameraOn());

        OpenFile camera(node(1));
        QVERIFY(camera.isOpen());
        turn();
        QVERIFY2(!w.monitor.isCameraOn(), "an open counts once it has been held for the settling time");
        QVERIFY(w.spy.wait(1000));
        QVERIFY(w.monitor.isCameraOn());
        QVERIFY(w.devices.isHeldOpen(1));
        QVERIFY(!w.devices.isHeldOpen(0));

        // Another program probes the camera in use, then opens it for good: no flicker.
        OpenFile(node(1)).close();
        OpenFile second(node(1));
        turn();
        QVERIFY(w.monitor.isCameraOn());
        QCOMPARE(w.spy.count(), 1);
        // A close is checked away from the main thread; its answer arrives a moment later.
        camera.close();
        QVERIFY2(!w.spy.wait(200), "still held through the second descriptor");
        QVERIFY(w.monitor.isCameraOn());
        second.close();
        QTRY_VERIFY_WITH_TIMEOUT(!w.monitor.isCameraOn(), 5000);
        QCOMPARE(w.spy.count(), 2);

        // Monitoring off: opens no longer matter.
        w.monitor.setCameraMonitoring(false);
        OpenFile again(node(0));
        QVERIFY(!w.spy.wait(100));
        QVERIFY(!w.monitor.isCameraOn());
    }

    void aProbeThatClosesAtOnceChangesNothing() {
        QVERIFY(makeFile(node(0)));
        Watched w(dev(), "/proc");

        // Closed before the settling time is over, whether in the same batch of events or a later one.
        OpenFile(node(0)).close();
        OpenFile probe(node(0));
        turn();
        probe.close();
        turn();
        QVERIFY(!w.spy.wait(100));
        QCOMPARE(w.spy.count(), 0);
    }

    void nodesAddedAndRemovedWhileMonitoring() {
        QVERIFY(makeFile(node(0)));
        Watched w(dev(), "/proc");

        QVERIFY(makeFile(node(7))); // plugged in
        turn();
        OpenFile camera(node(7));
        QTRY_VERIFY_WITH_TIMEOUT(w.monitor.isCameraOn(), 5000);

        // Unplugged while in use: the device is gone from the list, so nothing is in use.
        QVERIFY(QFile::remove(node(7)));
        turn();
        QVERIFY(!w.monitor.isCameraOn());
        camera.close();
        turn();
        QVERIFY(!w.monitor.isCameraOn());

        // The directory itself goes: the list cannot be read, nothing is watched, nothing breaks.
        OpenFile other(node(0));
        QTRY_VERIFY_WITH_TIMEOUT(w.monitor.isCameraOn(), 5000);
        QVERIFY(QFile::remove(node(0)));
        QVERIFY(QDir(m_root->path()).rmdir("dev"));
        turn();
        QVERIFY(!w.monitor.isCameraOn());
    }

    void aCloseLooksForOtherHoldersInTheFdTables() {
        // A fake proc tree, so that the test plays the other processes.
        const QString proc = m_root->filePath("proc");
        QVERIFY(QDir(proc).mkpath("4242/fd") && QDir(proc).mkpath("net/fd") && QDir(proc).mkpath("77/fd"));
        QVERIFY(makeFile(node(0)));
        QVERIFY(QFile::link(node(0), proc + "/net/fd/3")); // not a process
        QVERIFY(QFile::link("/dev/null", proc + "/77/fd/0"));
        QVERIFY(QFile::link(node(0) + "0", proc + "/77/fd/1")); // a longer name is another device

        Watched w(dev(), proc);
        QVERIFY(!w.monitor.isCameraOn());

        OpenFile camera(node(0));
        QTRY_VERIFY_WITH_TIMEOUT(w.monitor.isCameraOn(), 5000);
        QVERIFY(QFile::link(node(0), proc + "/4242/fd/9"));
        camera.close();
        QVERIFY2(!w.spy.wait(200), "process 4242 still holds it");
        QVERIFY(w.monitor.isCameraOn());

        QVERIFY(QFile::remove(proc + "/4242/fd/9"));
        OpenFile(node(0)).close();
        QTRY_VERIFY_WITH_TIMEOUT(!w.monitor.isCameraOn(), 5000);
    }

    void listenersAreMatchedByObjectAndFollowAReplacedNode() {
        QVERIFY(makeFile(node(0)));
        LinuxCameraDevices devices(dev(), "/proc");
        int calls = 0;
        const auto listener = CameraDevices::makeListener([&calls] { ++calls; });
        const auto lookalike = CameraDevices::makeListener([&calls] { ++calls; });
        devices.addRunningListener(0, listener);
        devices.addRunningListener(0, listener); // once is enough
        devices.removeRunningListener(0, lookalike);

        OpenFile first(node(0));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
        QVERIFY(devices.isRunningSomewhere(0));
        first.close();
        QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 5000);
        QVERIFY(!devices.isRunningSomewhere(0));

        // The node is replaced (unplugged and plugged again) while the directory is watched.
        const auto listWatcher = CameraDevices::makeListener([] {});
        devices.addDeviceListListener(listWatcher);
        QVERIFY(QFile::remove(node(0)));
        QVERIFY(makeFile(node(0)));
        turn();
        calls = 0;
        OpenFile second(node(0));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
        QVERIFY(devices.isRunningSomewhere(0));

        devices.removeRunningListener(0, listener);
        second.close();
        turn();
        QCOMPARE(calls, 1);
        devices.removeDeviceListListener(listWatcher);
    }
};

QTEST_GUILESS_MAIN(CameraDevicesTest)
#include "CameraDevicesTest.moc"
