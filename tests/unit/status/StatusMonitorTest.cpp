/*
 * Checks how StatusMonitor turns camera notifications and screen polling into its two flags, using
 * fakes for the cameras, the screen query and the time. The camera side is driven by listeners: a
 * test changes the fake's device list or running set and then fires the matching notification. The
 * screen side is a repeating job, so a test sets the fake's answer and advances the manual queue.
 * The fakes also record queries, registered listeners and failed removals, which lets the tests
 * check the work done and the cleanup beside the flags and their change signals.
 */
#include "status/StatusMonitor.h"

#include "FakeCameraDevices.h"
#include "ManualMainQueue.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace velmora;
using velmora::test::FakeCameraDevices;
using velmora::test::FakeScreenWatcher;
using velmora::test::ManualMainQueue;
using DeviceIds = std::vector<CameraDevices::DeviceId>;

namespace {

// The manual queue, recording the interval and tolerance of every repeating job.
class RecordingQueue final : public MainQueue {
public:
    // Public so that tests can step the time and inspect pending timers directly. All jobs end up
    // here, so its counts cover everything the monitor schedules.
    ManualMainQueue manual;
    // One entry per call of every(), interval first and tolerance second. A restarted job adds
    // another entry.
    std::vector<std::pair<double, double>> repeating;

    using MainQueue::after;
    using MainQueue::every;
    using MainQueue::post;
    // Overriding post, after and every hides any other overloads of those names in the base class,
    // which is why the using lines above bring them back.
    void post(std::function<void()> fn) override { manual.post(std::move(fn)); }
    JobHandle after(double s, std::function<void()> fn) override { return manual.after(s, std::move(fn)); }
    JobHandle every(double interval, double tolerance, std::function<void()> fn) override {
        repeating.emplace_back(interval, tolerance);
        return manual.every(interval, tolerance, std::move(fn));
    }
    double now() const override { return manual.now(); }
    double wallNow() const override { return manual.wallNow(); }
};

// The monitor is given the queue and both fakes on construction, so they are declared before it
// and outlive it. It sits in a unique_ptr so that a test can destroy it early and then look at
// what it left behind.
struct Fixture {
    RecordingQueue queue;
    FakeCameraDevices cameras;
    FakeScreenWatcher screen;
    std::unique_ptr<StatusMonitor> monitor = std::make_unique<StatusMonitor>(queue, cameras, screen);
    // The spies attach before any monitoring is turned on, so the very first change is counted
    // too.
    QSignalSpy cameraSpy{monitor.get(), &StatusMonitor::isCameraOnChanged};
    QSignalSpy screenSpy{monitor.get(), &StatusMonitor::isScreenSharedChanged};

    // Every listener ever registered, called again as late notifications would be.
    void replayEveryListener() {
        // Walks a copy, because a listener that registered again while being called would change
        // everAdded during the loop.
        for (const auto& listener : std::vector(cameras.everAdded))
            (*listener)();
    }
};

} // namespace

// Each test body builds its own Fixture, so all counts start from zero, also for every row of the
// table-driven test.
class StatusMonitorTest : public QObject {
    Q_OBJECT
private slots:
    void turningCameraMonitoringOnTwiceDoesNothing() {
        Fixture f;
        f.cameras.devices = DeviceIds{0, 1};
        QCOMPARE(f.cameras.listListeners.size(), size_t(0)); // a new monitor watches nothing

        f.monitor->setCameraMonitoring(true);
        QCOMPARE(f.cameras.listListeners.size(), size_t(1));
        // The listeners are grouped by device, so two devices give two entries.
        QCOMPARE(f.cameras.runningListeners.size(), size_t(2));
        // One listener object serves every device, so that it can be removed from each.
        QCOMPARE(f.cameras.runningListeners[0].front(), f.cameras.runningListeners[1].front());
        QCOMPARE(f.cameras.listQueries, 1);

        f.monitor->setCameraMonitoring(true);
        QCOMPARE(f.cameras.listListeners.size(), size_t(1));
        QCOMPARE(f.cameras.runningListenerCount(), 2);
        QCOMPARE(f.cameras.listQueries, 1);
        // `checked` lists the devices whose state was read, in order. Each appears once, so the
        // second call did not walk the devices again.
        QCOMPARE(f.cameras.checked, (DeviceIds{0, 1}));
        // Neither camera is running, so the flag stays false throughout and nothing is signalled.
        QCOMPARE(f.cameraSpy.count(), 0);
    }

    void cameraFlagFollowsRunningNotifications() {
        Fixture f;
        f.cameras.devices = DeviceIds{4};
        f.monitor->setCameraMonitoring(true);
        QVERIFY(!f.monitor->isCameraOn());

        // A notification carries no value, so the monitor has to read the device again. The fake's
        // state must therefore be set before the notification is fired.
        f.cameras.running = {4};
        f.cameras.fireRunning(4);
        QVERIFY(f.monitor->isCameraOn());
        QCOMPARE(f.cameraSpy.count(), 1);

        f.cameras.fireRunning(4); // still running: no spurious notification
        QCOMPARE(f.cameraSpy.count(), 1);

        f.cameras.running.clear();
        f.cameras.fireRunning(4);
        QVERIFY(!f.monitor->isCameraOn());
        QCOMPARE(f.cameraSpy.count(), 2);
    }

    void walkStopsAtFirstDeviceInUse_data() {
        // The walk reads devices in list order and ends at the first one in use. With 5 running
        // among 3, 5 and 9, it finds 3 idle and 5 busy and never asks 9, which gives {3, 5}.
        QTest::addColumn<DeviceIds>("running");
        QTest::addColumn<bool>("cameraOn");
        QTest::addColumn<DeviceIds>("checked");
        QTest::newRow("none in use") << DeviceIds{} << false << DeviceIds{3, 5, 9};
        QTest::newRow("second in use") << DeviceIds{5} << true << DeviceIds{3, 5};
        QTest::newRow("first and last in use") << DeviceIds{3, 9} << true << DeviceIds{3};
        QTest::newRow("last in use") << DeviceIds{9} << true << DeviceIds{3, 5, 9};
    }
    void walkStopsAtFirstDeviceInUse() {
        QFETCH(DeviceIds, running);
        QFETCH(bool, cameraOn);
        QFETCH(DeviceIds, checked);
        Fixture f;
        f.cameras.devices = DeviceIds{3, 5, 9};
        f.cameras.running = {running.begin(), running.end()};
        f.monitor->setCameraMonitoring(true);
        QCOMPARE(f.monitor->isCameraOn(), cameraOn);
        QCOMPARE(f.cameras.checked, checked);
        // The flag starts false, so a walk that finds a camera in use signals once and one that
        // finds none stays silent.
        QCOMPARE(f.cameraSpy.count(), cameraOn ? 1 : 0);
    }

    void turningCameraOffWhileInUseDropsTheFlagForGood() {
        Fixture f;
        f.cameras.devices = DeviceIds{0, 1};
        f.cameras.running = {1};
        f.monitor->setCameraMonitoring(true);
        QVERIFY(f.monitor->isCameraOn());

        f.monitor->setCameraMonitoring(false);
        QVERIFY(!f.monitor->isCameraOn());
        // One signal for the camera found in use and one for the flag dropped by turning
        // monitoring off.
        QCOMPARE(f.cameraSpy.count(), 2);
        QCOMPARE(f.cameras.listListeners.size(), size_t(0));
        QCOMPARE(f.cameras.runningListenerCount(), 0);
        QCOMPARE(f.cameras.unmatchedRemovals, 0); // removed with the very objects that were added

        const int queries = f.cameras.listQueries;
        // Device 1 still counts as running, so a removed listener that went on working would raise
        // the flag again or query the list.
        f.replayEveryListener();
        QVERIFY(!f.monitor->isCameraOn());
        QCOMPARE(f.cameraSpy.count(), 2);
        QCOMPARE(f.cameras.listQueries, queries);
        QCOMPARE(f.cameras.runningListenerCount(), 0);

        // And on again: the device in use is seen at once.
        f.monitor->setCameraMonitoring(true);
        QVERIFY(f.monitor->isCameraOn());
        QCOMPARE(f.cameras.listListeners.size(), size_t(1));
    }

    void deviceListChangesRewatchEverything() {
        Fixture f;
        f.cameras.devices = DeviceIds{0};
        f.monitor->setCameraMonitoring(true);
        QVERIFY(!f.monitor->isCameraOn());
        // Kept to show that a list change replaces the listener object even on device 0, which was
        // there before and after.
        const auto firstListener = f.cameras.runningListeners[0].front();

        // A camera is plugged in, already in use by another program.
        f.cameras.devices = DeviceIds{0, 2};
        f.cameras.running = {2};
        f.cameras.fireDeviceList();
        QVERIFY(f.monitor->isCameraOn());
        QCOMPARE(f.cameras.runningListeners.size(), size_t(2));
        QVERIFY(f.cameras.runningListeners[0].front() != firstListener);
        QCOMPARE(f.cameras.runningListeners[0].front(), f.cameras.runningListeners[2].front());
        // One listener on each of the two devices. Had the first listener stayed on device 0, the
        // count would be 3.
        QCOMPARE(f.cameras.runningListenerCount(), 2);

        // Unplugged again: its listener goes, and so does the flag.
        f.cameras.devices = DeviceIds{0};
        f.cameras.fireDeviceList();
        QVERIFY(!f.monitor->isCameraOn());
        QCOMPARE(f.cameras.runningListenerCount(), 1);
        QCOMPARE(f.cameras.runningListeners.count(2), size_t(0));
        QCOMPARE(f.cameras.unmatchedRemovals, 0);
    }

    void failedListQueryWatchesNothingUntilTheListChanges() {
        Fixture f;
        f.cameras.devices = DeviceIds{0};
        f.cameras.running = {0};
        f.monitor->setCameraMonitoring(true);
        QVERIFY(f.monitor->isCameraOn());

        // An empty optional means that the query itself failed, unlike an empty list. The monitor
        // then drops its device listeners and the flag but keeps the list listener, since the next
        // list change is what makes it ask again.
        f.cameras.devices = std::nullopt;
        f.cameras.fireDeviceList();
        QVERIFY(!f.monitor->isCameraOn());
        QCOMPARE(f.cameras.runningListenerCount(), 0);
        QCOMPARE(f.cameras.listListeners.size(), size_t(1)); // still listening for the next change

        f.cameras.devices = DeviceIds{0};
        f.cameras.fireDeviceList();
        QVERIFY(f.monitor->isCameraOn());
        QCOMPARE(f.cameras.runningListenerCount(), 1);
    }

    // Here the very first query fails. The list listener has to be registered regardless of the
    // result, or a later change could never start the watching.
    void failedListQueryAtStart() {
        Fixture f;
        f.cameras.devices = std::nullopt;
        f.monitor->setCameraMonitoring(true);
        QVERIFY(!f.monitor->isCameraOn());
        QCOMPARE(f.cameras.listListeners.size(), size_t(1));
        QCOMPARE(f.cameras.runningListenerCount(), 0);
        QVERIFY(f.cameras.checked.empty());
    }

    void goneMonitorLeavesNoListenerAndIgnoresLateNotifications() {
        Fixture f;
        f.cameras.devices = DeviceIds{0, 1};
        f.screen.present = true;
        f.monitor->setCameraMonitoring(true);
        f.monitor->setScreenMonitoring(true);
        // Both kinds of monitoring are still on, so the destructor alone has to remove the
        // listeners and cancel the timer.
        f.monitor.reset();
        QCOMPARE(f.cameras.listListeners.size(), size_t(0));
        QCOMPARE(f.cameras.runningListenerCount(), 0);
        QCOMPARE(f.cameras.unmatchedRemovals, 0);
        QCOMPARE(f.queue.manual.pendingTimers(), 0);

        const auto checks = f.cameras.checked.size();
        f.replayEveryListener(); // must neither crash nor query anything
        f.queue.manual.advance(10);
        QCOMPARE(f.cameras.checked.size(), checks);
        // The single query is the immediate one from turning monitoring on. A timer that survived
        // would have added five in the ten seconds above.
        QCOMPARE(f.screen.queries, 1);
    }

    void missingScreenQueryRunsNoTimer() {
        Fixture f;
        f.screen.available = false;
        // Sharing is reported as present on purpose: a monitor that ignored the missing query
        // would raise the flag and fail below.
        f.screen.present = true;
        f.monitor->setScreenMonitoring(true);
        QVERIFY(!f.monitor->isScreenShared());
        QCOMPARE(f.queue.manual.pendingTimers(), 0);
        QCOMPARE(f.screen.queries, 0);
        f.queue.manual.advance(60);
        QCOMPARE(f.screen.queries, 0);
        QCOMPARE(f.screenSpy.count(), 0);
    }

    void screenSharingIsPolledEveryTwoSeconds() {
        Fixture f;
        f.monitor->setScreenMonitoring(true);
        QCOMPARE(f.screen.queries, 1); // polled at once
        QCOMPARE(f.queue.repeating, (std::vector<std::pair<double, double>>{{2.0, 0.5}}));
        QVERIFY(!f.monitor->isScreenShared());

        f.screen.present = true;
        // This step and the next one enclose the due time: nothing may happen just short of 2 s,
        // and the poll must run when it is reached.
        f.queue.manual.advance(1.999);
        QVERIFY(!f.monitor->isScreenShared());
        f.queue.manual.advance(0.001);
        QVERIFY(f.monitor->isScreenShared());
        QCOMPARE(f.screen.queries, 2);
        QCOMPARE(f.screenSpy.count(), 1);

        // Four seconds hold two polls, which takes the query count from 2 to 4 while the signal
        // count stays at 1.
        f.queue.manual.advance(4.0); // unchanged answers notify nobody
        QCOMPARE(f.screen.queries, 4);
        QCOMPARE(f.screenSpy.count(), 1);

        f.screen.present = false;
        f.queue.manual.advance(2.0);
        QVERIFY(!f.monitor->isScreenShared());
        QCOMPARE(f.screenSpy.count(), 2);
    }

    void turningScreenOnAgainRestartsTheTimer() {
        Fixture f;
        f.monitor->setScreenMonitoring(true);
        f.queue.manual.advance(1.5);
        // Turning it on again at 1.5 s polls at once, the second query, and starts a new period
        // that ends at 1.5 + 2.0 = 3.5 s. The old timer, due at 2.0 s, must be gone, so one is
        // pending.
        f.monitor->setScreenMonitoring(true);
        QCOMPARE(f.screen.queries, 2);
        QCOMPARE(f.queue.manual.pendingTimers(), 1);
        QCOMPARE(f.queue.manual.nextDue(), 3.5);
    }

    void turningScreenOffWhileSharedClearsAtOnce() {
        Fixture f;
        f.screen.present = true;
        f.monitor->setScreenMonitoring(true);
        QVERIFY(f.monitor->isScreenShared());

        f.monitor->setScreenMonitoring(false);
        QVERIFY(!f.monitor->isScreenShared());
        QCOMPARE(f.screenSpy.count(), 2);
        QCOMPARE(f.queue.manual.pendingTimers(), 0);
        // Sharing is still present in the fake, so a poll that went on would raise the query count
        // and set the flag again.
        f.queue.manual.advance(10);
        QCOMPARE(f.screen.queries, 1);
        QVERIFY(!f.monitor->isScreenShared());
    }

    void cameraAndScreenAreIndependent() {
        Fixture f;
        f.cameras.devices = DeviceIds{0};
        f.cameras.running = {0};
        f.screen.present = true;
        f.monitor->setCameraMonitoring(true);
        f.monitor->setScreenMonitoring(true);
        // Stopping one side must leave the other's flag and listeners alone. The test tries the
        // screen first and then the camera.
        f.monitor->setScreenMonitoring(false);
        QVERIFY(f.monitor->isCameraOn());
        QCOMPARE(f.cameras.listListeners.size(), size_t(1));
        f.monitor->setScreenMonitoring(true);
        f.monitor->setCameraMonitoring(false);
        QVERIFY(f.monitor->isScreenShared());
        // The one timer left is the screen poll; the camera side works through listeners and needs
        // none.
        QCOMPARE(f.queue.manual.pendingTimers(), 1);
    }
};

// The monitor and its fakes need no widgets or display, so a plain core application is enough.
QTEST_GUILESS_MAIN(StatusMonitorTest)
#include "StatusMonitorTest.moc"
