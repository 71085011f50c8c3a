// The notch model over the real services with fake platform seams, on virtual time: what each
// notch shows, how large, and when the HUD and unlock states end.
#include "notch/NotchModel.h"

#include "ServicesRig.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// The rooms in the table run from 0 upwards, and 0 is itself a case (no space at all), so the
// marker has to be negative.
constexpr double none = -1; // "no value" in the tables' rightRoom column

// A model over the real preferences, now-playing service and status monitor, whose platform
// seams are fakes the test drives: a fake adapter stream, a fake camera, a fake screen query.
struct Rig : ServicesRig {
    // Made after the base's services, which it is given, and destroyed before them. It is held by
    // pointer so that a test can release it early while the queue lives on.
    std::unique_ptr<NotchModel> model = std::make_unique<NotchModel>(media, status, prefs, queue);

    // The marker is compared exactly, so a row has to pass the constant itself. Any other value, 0
    // included, reaches the model as a measured room.
    void setRoom(double room) { model->setRightRoom(room == none ? std::nullopt : std::optional(room)); }

    // Copies the model's own list type into a vector, so that the tests can compare it with a
    // plain list of kinds, order included.
    std::vector<ActivityKind> activities() const {
        const ActivityList list = model->activities();
        return {list.begin(), list.end()};
    }
};

} // namespace

Q_DECLARE_METATYPE(std::optional<ActivityKind>)

class NotchModelTest : public QObject {
    Q_OBJECT
private slots:
    // The placement travels as an int, since that needs no metatype for the enum. No row starts an
    // activity: both values are asked of a model that has only a notch, a room and perhaps a lock.
    void wingWidthAndBubblePlacement_data() {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("room");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<double>("wing");
        QTest::addColumn<int>("placement");
        const int beside = int(NotchModel::BubblePlacement::beside);
        const int below = int(NotchModel::BubblePlacement::below);
        // The full wing is the notch height plus 10, so 42 for a height of 32, and an unmeasured
        // room leaves it at that. A measured room can only narrow it: 48 gives 38, ten less than
        // the room, while 30 and 0 stop at the floor of 34. An unknown room puts the bubble below,
        // the same as too little room.
        QTest::newRow("not measured") << 32.0 << none << false << 42.0 << below;
        QTest::newRow("room 30: wing floors at h+2") << 32.0 << 30.0 << false << 34.0 << below;
        QTest::newRow("room 0") << 32.0 << 0.0 << false << 34.0 << below;
        QTest::newRow("room 48 shrinks the wing") << 32.0 << 48.0 << false << 38.0 << below;
        // The limit is inclusive: at 90 the bubble still goes beside the notch, at 89.9 it goes
        // below. The wing is back at its full 42 in both rows, so the bubble gives way before the
        // wing does.
        QTest::newRow("room 90: exactly the need") << 32.0 << 90.0 << false << 42.0 << beside;
        QTest::newRow("room 89.9: just short") << 32.0 << 89.9 << false << 42.0 << below;
        // The lock wing is the height plus 20, here 52, and a room of 30, which would cut an
        // activity wing to 34, leaves it alone.
        QTest::newRow("lock wing ignores room") << 32.0 << 30.0 << true << 52.0 << below;
        QTest::newRow("lock wing, no room") << 32.0 << none << true << 52.0 << below;
        QTest::newRow("taller notch") << 38.0 << 200.0 << false << 48.0 << beside;
    }
    void wingWidthAndBubblePlacement() {
        QFETCH(double, height);
        QFETCH(double, room);
        QFETCH(bool, locked);
        Rig rig;
        rig.model->setNotch({185, height});
        rig.setRoom(room);
        if (locked) rig.model->setLocked(true);
        QFETCH(double, wing);
        QFETCH(int, placement);
        QCOMPARE(rig.model->wingWidth(), wing);
        QCOMPARE(int(rig.model->bubblePlacement()), placement);
    }

    void sizes_data() {
        QTest::addColumn<QSizeF>("notch");
        QTest::addColumn<int>("presentation");
        QTest::addColumn<bool>("track");
        QTest::addColumn<bool>("percentage");
        QTest::addColumn<QSizeF>("size");
        const QSizeF n(185, 32);
        const auto p = [](Presentation v) { return int(v); };
        // An idle notch is exactly as large as the housing. The activity adds two full wings of
        // 42, because no room is set in this test.
        QTest::newRow("idle") << n << p(Presentation::idle) << false << false << QSizeF(185, 32);
        QTest::newRow("activity") << n << p(Presentation::activity) << true << false << QSizeF(185 + 84, 32);
        // The notch height is added to the content: 32 + 124 = 156 with a track and 32 + 66 = 98
        // without. The widths here are the minimums of 500 and 360, since 185 + 300 and 185 + 150
        // stay below them.
        QTest::newRow("expanded with track") << n << p(Presentation::expanded) << true << false << QSizeF(500, 156);
        QTest::newRow("expanded without") << n << p(Presentation::expanded) << false << false << QSizeF(360, 98);
        // The HUD is 128 wider than the notch, and the percentage takes another 44: 185 + 128 =
        // 313, then 357. The height stays that of the notch.
        QTest::newRow("hud") << n << p(Presentation::hud) << false << false << QSizeF(313, 32);
        QTest::newRow("hud with percentage") << n << p(Presentation::hud) << false << true << QSizeF(357, 32);
        // A notch wide enough to pass the minimums: 250 + 300 = 550 with a track, 250 + 150 = 400
        // without. The heights follow the same sums as above, 40 + 124 and 40 + 66.
        QTest::newRow("wide notch expanded") << QSizeF(250, 40) << p(Presentation::expanded) << true << false
                                             << QSizeF(550, 164);
        QTest::newRow("wide notch, no track") << QSizeF(250, 40) << p(Presentation::expanded) << false << false
                                              << QSizeF(400, 106);
    }
    // The size is asked for by presentation, so the model need not be showing it: the expanded
    // rows never expand the model. Only the notch, the track and the percentage preference are set
    // up.
    void sizes() {
        QFETCH(QSizeF, notch);
        QFETCH(int, presentation);
        QFETCH(bool, track);
        QFETCH(bool, percentage);
        Rig rig;
        rig.model->setNotch(notch);
        rig.prefs.setHudPercentage(percentage);
        if (track) rig.track(true);
        QFETCH(QSizeF, size);
        QCOMPARE(rig.model->sizeFor(Presentation(presentation)), size);
    }

    void lockWingsAreWiderThanActivityWings() {
        Rig rig;
        rig.track(true);
        QCOMPARE(rig.model->presentation(), Presentation::activity);
        QCOMPARE(rig.model->sizeFor(Presentation::activity), QSizeF(185 + 2 * 42, 32));
        // The track plays on, so this also shows that the lock outranks a running activity. The
        // wings grow from 42 to 52 each, the total from 269 to 289.
        rig.model->setLocked(true);
        QCOMPARE(rig.model->presentation(), Presentation::lock);
        QCOMPARE(rig.model->sizeFor(Presentation::lock), QSizeF(185 + 2 * 52, 32));
    }

    // Each step adds a state and leaves the earlier ones in place, so every result shows the new
    // state winning over all those before it: idle, activity, lock, HUD, expanded. The lock has to
    // come before the expansion, because locking closes an expanded notch.
    void presentationPriority() {
        Rig rig;
        QCOMPARE(rig.model->presentation(), Presentation::idle);
        rig.camera(true);
        QCOMPARE(rig.model->presentation(), Presentation::activity);
        rig.model->setLocked(true);
        QCOMPARE(rig.model->presentation(), Presentation::lock);
        rig.model->showHUD(HUDKind::volume, 0.25, false);
        QCOMPARE(rig.model->presentation(), Presentation::hud);
        rig.model->setExpanded(true);
        QCOMPARE(rig.model->presentation(), Presentation::expanded);
        QVERIFY(rig.model->hud().has_value()); // still running underneath
        rig.model->setExpanded(false);
        // The HUD's time ran on from the moment it was shown. Once it ends, the lock shows and not
        // the camera's activity, as both are still set.
        rig.queue.advance(NotchModel::hudHideDelay);
        QCOMPARE(rig.model->presentation(), Presentation::lock);
    }

    void activitiesOrderAndGating_data() {
        QTest::addColumn<bool>("screen");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("music");
        QTest::addColumn<QString>("prefOff");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<int>("bubble"); // -1: none
        // The kinds are listed in their fixed order of rank: screen, camera, music. The first
        // takes the wings and the second becomes the bubble, so with all three the bubble is the
        // camera, and a single activity has none.
        const int s = int(ActivityKind::screen), c = int(ActivityKind::camera), m = int(ActivityKind::music);
        QTest::newRow("all three") << true << true << true << "" << QList<int>{s, c, m} << c;
        QTest::newRow("camera and music") << false << true << true << "" << QList<int>{c, m} << m;
        QTest::newRow("music only") << false << false << true << "" << QList<int>{m} << -1;
        QTest::newRow("nothing") << false << false << false << "" << QList<int>{} << -1;
        QTest::newRow("cameraStatus off") << false << true << true << "cameraStatus" << QList<int>{m} << -1;
        QTest::newRow("screenStatus off") << true << true << false << "screenStatus" << QList<int>{c} << -1;
        QTest::newRow("showActivity off") << true << false << true << "showActivity" << QList<int>{s} << -1;
    }
    void activitiesOrderAndGating() {
        QFETCH(bool, screen);
        QFETCH(bool, camera);
        QFETCH(bool, music);
        QFETCH(QString, prefOff);
        QFETCH(QList<int>, expected);
        QFETCH(int, bubble);
        Rig rig;
        // The preference is set by its property name, before any activity starts. The name has to
        // match exactly: Qt takes an unknown one as a new dynamic property, and nothing would be
        // switched off.
        if (!prefOff.isEmpty()) rig.prefs.setProperty(prefOff.toLatin1(), false);
        rig.screenShared(screen);
        rig.camera(camera);
        // Without music no track is sent at all, since passing false would report a paused track,
        // which is a different state.
        if (music) rig.track(true);
        std::vector<ActivityKind> want;
        for (int k : expected) want.push_back(ActivityKind(k));
        QCOMPARE(rig.activities(), want);
        QCOMPARE(rig.model->bubbleKind(), bubble < 0 ? std::nullopt : std::optional(ActivityKind(bubble)));
        // Not shown as a bubble outside the activity presentation.
        rig.model->setExpanded(true);
        QCOMPARE(rig.model->bubbleKind(), std::optional<ActivityKind>());
    }

    void musicNeedsATrackAndTheActivityFlag() {
        Rig rig;
        rig.track(false); // paused from the start: the service never showed the activity
        QVERIFY(rig.activities().empty());
        rig.track(true);
        QCOMPARE(rig.activities(), std::vector<ActivityKind>{ActivityKind::music});
        rig.noTrack();
        QVERIFY(rig.activities().empty());
    }

    // Each level starts the hide delay anew. The first job would have been due 1.6 s after the
    // first press, which falls within the 1.5 s advanced below; the HUD surviving that shows the
    // job was replaced. It ends 1.6 s after the second level, while the last HUD keeps its kind
    // and level after the current one is empty.
    void hudHidesAfterTheLastLevel() {
        Rig rig;
        rig.model->showHUD(HUDKind::volume, 0.5, false);
        rig.queue.advance(1.0);
        rig.model->showHUD(HUDKind::brightness, 0.75, false); // supersedes the first hide job
        rig.queue.advance(1.5);                               // 2.5 s after the first press
        QCOMPARE(rig.model->hud(), std::optional(HUDState{HUDKind::brightness, 0.75, false}));
        rig.queue.advance(0.1);
        QCOMPARE(rig.model->hud(), std::nullopt);
        QCOMPARE(rig.model->lastHUD(), (HUDState{HUDKind::brightness, 0.75, false}));
        QCOMPARE(rig.model->presentation(), Presentation::idle);
    }

    // The delay also runs while the player covers the HUD. If it waited, closing the player would
    // bring up an old level.
    void hudWhileExpandedStillClears() {
        Rig rig;
        rig.model->setExpanded(true);
        rig.model->showHUD(HUDKind::volume, 0.1, true);
        QCOMPARE(rig.model->presentation(), Presentation::expanded);
        QVERIFY(rig.model->hud());
        rig.queue.advance(NotchModel::hudHideDelay);
        QVERIFY(!rig.model->hud());
    }

    void lockTransitions() {
        Rig rig;
        QSignalSpy lockSpy(rig.model.get(), &NotchModel::lockChanged);
        // Taken as a baseline, so that the checks below count only what the lock itself adds to
        // the queue.
        const int timers = rig.queue.pendingTimers(); // the screen poll
        rig.model->setLocked(false);                  // nothing to leave
        QCOMPARE(lockSpy.count(), 0);
        QCOMPARE(rig.queue.pendingTimers(), timers);

        rig.model->setExpanded(true);
        rig.model->setLocked(true);
        QVERIFY(!rig.model->isExpanded());
        QCOMPARE(rig.model->lock(), std::optional(LockState::locked));
        QCOMPARE(rig.queue.pendingTimers(), timers); // locking starts no job

        // Leaving the lock passes through an unlocking state that a job ends after 1.1 s. Locking
        // again at 1.0 s leaves that job 0.1 s short of firing, so the 5 s that follow would
        // expose it if it still ran.
        rig.model->setLocked(false);
        QCOMPARE(rig.model->lock(), std::optional(LockState::unlocking));
        rig.queue.advance(1.0);
        rig.model->setLocked(true); // locked again inside the unlock window
        rig.queue.advance(5.0);     // the superseded job must not clear it
        QCOMPARE(rig.model->lock(), std::optional(LockState::locked));

        rig.model->setLocked(false);
        rig.queue.advance(1.0);
        // While unlocking, a second call is not ignored as it is on a notch that was never locked.
        // The state now ends at 2.1 s instead of 1.1 s, so it still holds at 2.0 s.
        rig.model->setLocked(false); // restarts the 1.1 s
        rig.queue.advance(1.0);
        QCOMPARE(rig.model->lock(), std::optional(LockState::unlocking));
        rig.queue.advance(0.1);
        QCOMPARE(rig.model->lock(), std::nullopt);
    }

    void releasedModelLeavesNothingBehind() {
        Rig rig;
        rig.model->showHUD(HUDKind::volume, 0.5, false);
        // Locking comes first because only leaving a lock starts a job.
        rig.model->setLocked(true);
        rig.model->setLocked(false);
        QCOMPARE(rig.queue.pendingTimers(), 3); // the two jobs and the screen poll
        // The queue outlives the model, so the model has to take its own jobs off it when it is
        // destroyed. Just the screen poll remains.
        rig.model.reset();
        QCOMPARE(rig.queue.pendingTimers(), 1);
        rig.queue.advance(5.0); // no job touches the released model (ASan would tell)
    }

    void derivedValuesNotifyOnEveryInput() {
        Rig rig;
        QSignalSpy spy(rig.model.get(), &NotchModel::derivedChanged);
        // Clears the spy first, so each step is judged by its own signals; one or several count
        // alike. The failure return leaves only this lambda, so the later steps still run, and the
        // name tells which one failed.
        const auto notifies = [&](const char* what, const std::function<void()>& change, bool expected = true) {
            spy.clear();
            change();
            if ((spy.count() > 0) != expected)
                QFAIL(qPrintable(QString("%1: %2").arg(what, expected ? "not told" : "told for nothing")));
        };
        // The steps build on one another and their order matters: a "same" step repeats the value
        // just set, and the status preferences are switched off only once their activities run.
        notifies("expand", [&] { rig.model->setExpanded(true); });
        notifies("same expanded", [&] { rig.model->setExpanded(true); }, false);
        notifies("notch", [&] { rig.model->setNotch({200, 34}); });
        notifies("same notch", [&] { rig.model->setNotch({200, 34}); }, false);
        notifies("room", [&] { rig.setRoom(80); });
        notifies("same room", [&] { rig.setRoom(80); }, false);
        // The model is still expanded, so the presentation does not change, yet the signal has to
        // come: the HUD is an input whether or not it is on top.
        notifies("hud", [&] { rig.model->showHUD(HUDKind::volume, 0.3, false); });
        // Here the signal comes from the hide job on the queue and not from a setter.
        notifies("hud cleared", [&] { rig.queue.advance(NotchModel::hudHideDelay); });
        notifies("lock", [&] { rig.model->setLocked(true); });
        notifies("camera", [&] { rig.camera(true); });
        notifies("screen", [&] { rig.screenShared(true); });
        notifies("track", [&] { rig.track(true); });
        notifies("cameraStatus", [&] { rig.prefs.setCameraStatus(false); });
        notifies("same cameraStatus", [&] { rig.prefs.setCameraStatus(false); }, false);
        notifies("screenStatus", [&] { rig.prefs.setScreenStatus(false); });
        notifies("showActivity", [&] { rig.prefs.setShowActivity(false); });
        notifies("hudPercentage", [&] { rig.prefs.setHudPercentage(true); });
        notifies("glow is no input", [&] { rig.prefs.setGlow(false); }, false);
        notifies("swipe is no input", [&] { rig.model->setSwipeOffset(12); }, false);
    }
};

// Needs no GUI application, since the model is tested without widgets or windows. A test that
// creates a widget would need the full QTEST_MAIN.
QTEST_GUILESS_MAIN(NotchModelTest)
#include "NotchModelTest.moc"
