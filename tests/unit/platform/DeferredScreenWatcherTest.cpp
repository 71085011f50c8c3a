// A screen watcher that starts only once its service appears, starts once, and answers through
// the started watcher from then on.
#include "platform/DeferredScreenWatcher.h"

#include <QTest>

using namespace velmora;

namespace {

struct FakeWatcher final : ScreenWatcher {
    bool* watched;
    explicit FakeWatcher(bool* flag) : watched(flag) {}
    bool hasQuery() const override { return true; }
    bool isScreenWatcherPresent() override { return *watched; }
};

struct Rig {
    bool present = false;
    bool startFails = false;
    bool watched = false;
    int starts = 0;
    DeferredScreenWatcher deferred{[this] { return present; },
                                   [this]() -> std::unique_ptr<ScreenWatcher> {
                                       ++starts;
                                       if (startFails) return nullptr;
                                       return std::make_unique<FakeWatcher>(&watched);
                                   }};
};

} // namespace

class DeferredScreenWatcherTest : public QObject {
    Q_OBJECT
private slots:
    void startsOnlyOnceTheServiceIsThere() {
        Rig rig;
        rig.watched = true; // what a started watcher would say
        QVERIFY(rig.deferred.hasQuery());
        QVERIFY(!rig.deferred.isScreenWatcherPresent());
        QVERIFY(!rig.deferred.isScreenWatcherPresent());
        QCOMPARE(rig.starts, 0);
        QVERIFY(!rig.deferred.isStarted());

        rig.present = true;
        QVERIFY(rig.deferred.isScreenWatcherPresent());
        QVERIFY(rig.deferred.isStarted());
        rig.watched = false;
        QVERIFY(!rig.deferred.isScreenWatcherPresent());
        // Once started, the watcher follows its service itself: no second start when it goes.
        rig.present = false;
        rig.watched = true;
        QVERIFY(rig.deferred.isScreenWatcherPresent());
        QCOMPARE(rig.starts, 1);
    }

    void aFailedStartIsNotRepeated() {
        Rig rig;
        rig.present = true;
        rig.startFails = true;
        rig.watched = true;
        QVERIFY(!rig.deferred.isScreenWatcherPresent());
        QVERIFY(!rig.deferred.isScreenWatcherPresent());
        QCOMPARE(rig.starts, 1);
        QVERIFY(!rig.deferred.isStarted());
    }
};

QTEST_GUILESS_MAIN(DeferredScreenWatcherTest)
#include "DeferredScreenWatcherTest.moc"
