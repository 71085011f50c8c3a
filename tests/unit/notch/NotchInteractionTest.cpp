// Hover, swipe and the context menu of the notches, on fake screens, panels, pointer and
// haptics, on virtual time.
#include "NotchRig.h"

#include <QMenu>
#include <QTest>

#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace {

// A 1512 × 982 laptop screen with a 184 × 32 camera housing; the desktop is this one screen.
constexpr double H = 982;
const QPointF onNotch(756, 970); // global points, y up
const QPointF away(100, 500);

QPointF native(QPointF global) {
    return {global.x(), H - global.y()};
}

struct Rig : NotchRig {
    Rig() {
        screens.set({housingScreen(1, {0, 0, 1512, H}, H)});
        controller->start();
    }
    ScreenNotch& n() const { return notch(1); }
    NotchModel& model() const { return notch(1).model(); }
    // The pointer goes there; the panel's events report it.
    void pointerTo(QPointF global) {
        pointer.at = native(global);
        controller->trackPointer(global);
    }
    bool wheel(QPoint angle, Qt::ScrollPhase phase = Qt::NoScrollPhase, QPoint pixels = {}) {
        PanelPointerEvent e;
        e.type = PanelPointerEvent::Type::wheel;
        e.globalPosition = native(onNotch);
        e.angleDelta = angle;
        e.pixelDelta = pixels;
        e.phase = phase;
        return FakePanelWindow::send(panelState(1), e);
    }
    bool trackpad(double dx, ScrollPhase phase, double dy = 0, ScrollPhase momentum = ScrollPhase::none) {
        return controller->handleScroll({phase, momentum, dx, dy});
    }
    // A right button press on the notch; whether the panel's handler took it.
    bool rightClick() {
        PanelPointerEvent right;
        right.type = PanelPointerEvent::Type::press;
        right.button = Qt::RightButton;
        right.globalPosition = native(onNotch);
        return FakePanelWindow::send(panelState(1), right);
    }
    QList<QStringList> skips() const { return launcher.commands(); }
    void expandWithTrack() {
        track(true);
        pointerTo(onNotch);
        queue.advance(0.2);
        if (!model().isExpanded()) qFatal("did not open");
    }
};

} // namespace

class NotchInteractionTest : public QObject {
    Q_OBJECT
private slots:
    void hotRectPerPresentation() {
        struct Case {
            const char* name;
            std::function<void(Rig&)> setUp;
            QRectF hot;
        };
        const std::vector<Case> cases{
            {"idle", [](Rig&) {}, {651, 950, 210, 34}},
            {"activity", [](Rig& r) { r.camera(true); }, {615, 950, 282, 34}},
            {"bubble below",
             [](Rig& r) {
                 r.camera(true);
                 r.track(true);
                 r.model().setRightRoom(std::nullopt); // room unknown
             },
             {615, 914, 282, 70}},
            {"bubble beside",
             [](Rig& r) {
                 r.camera(true);
                 r.track(true);
                 r.model().setRightRoom(200);
             },
             {615, 950, 318, 34}},
            {"lock", [](Rig& r) { r.model().setLocked(true); }, {605, 950, 302, 34}},
            {"hud", [](Rig& r) { r.model().showHUD(HUDKind::volume, 0.5, false); }, {593, 950, 326, 34}},
            {"expanded with a track",
             [](Rig& r) {
                 r.track(true);
                 r.model().setExpanded(true);
             },
             {482, 816, 548, 178}},
        };
        for (const Case& c : cases) {
            Rig rig;
            c.setUp(rig);
            QVERIFY2(rig.n().hotRect() == c.hot, c.name);
            // The panel takes the pointer exactly there (panel coordinates: x from 416, y down from
            // 982), as far as the panel reaches.
            const QRect inPanel =
                QRectF(c.hot.x() - 416, H - c.hot.bottom(), c.hot.width(), c.hot.height()).toAlignedRect();
            QCOMPARE(rig.panelState(1).inputRegion, QRegion(inPanel & QRect(0, 0, 680, 250)));
        }

        // No camera housing while idle, with the handle switched off: nowhere, and the pointer at
        // the top centre passes through.
        NotchRig plain;
        plain.prefs.setShowHandle(false);
        plain.screens.set({makeScreen(1, {0, 0, 1512, H}, H, 25)});
        plain.controller->start();
        QVERIFY(plain.notch(1).hotRect().isEmpty());
        QVERIFY(plain.panelState(1).inputRegion.isEmpty());
        plain.controller->trackPointer({756, 975});
        QVERIFY(!plain.notch(1).isHovering());
    }

    // A screen without a camera housing shows the idle handle (a 40 × 5 mark at the top centre);
    // its hot rectangle reaches 20 points beyond the mark on each side, 12 below the top edge and
    // 2 above it, and only while the handle shows.
    void idleHandleHotRect() {
        const QRectF handleHot(756 - 40, H - 12, 80, 14);
        struct Case {
            const char* name;
            std::function<void(NotchRig&)> setUp;
            QRectF hot;
        };
        const std::vector<Case> cases{
            {"handle", [](NotchRig&) {}, handleHot},
            {"preference off", [](NotchRig& r) { r.prefs.setShowHandle(false); }, {}},
            {"session locked, lock screen off",
             [](NotchRig& r) {
                 r.prefs.setLockScreen(false);
                 r.sessionLock.set(true);
             },
             {}},
            {"unlocked again",
             [](NotchRig& r) {
                 r.sessionLock.set(true);
                 r.sessionLock.set(false);
                 r.queue.advance(2);
             },
             handleHot},
            // The lock presentation's wings show, but a locked screen belongs to its locker.
            {"lock presentation", [](NotchRig& r) { r.sessionLock.set(true); }, {}},
        };
        for (const Case& c : cases) {
            NotchRig rig;
            rig.screens.set({makeScreen(1, {0, 0, 1512, H}, H, 0)});
            rig.controller->start();
            c.setUp(rig);
            QVERIFY2(rig.notch(1).hotRect() == c.hot, c.name);
            // The panel (x from 416, y down from the top) takes the pointer only there.
            const QRect inPanel =
                QRectF(c.hot.x() - 416, H - c.hot.bottom(), c.hot.width(), c.hot.height()).toAlignedRect();
            QVERIFY2(rig.panelState(1).inputRegion == QRegion(inPanel & QRect(0, 0, 680, 250)), c.name);
        }
        // Turning the preference off while it shows takes the rectangle away at once.
        NotchRig rig;
        rig.screens.set({makeScreen(1, {0, 0, 1512, H}, H, 0)});
        rig.controller->start();
        rig.prefs.setShowHandle(false);
        QVERIFY(rig.panelState(1).inputRegion.isEmpty());
    }

    // Resting on the handle for the hover delay opens the player (the idle text without a track,
    // the paused track with one); leaving closes it and the handle comes back.
    void restingOnTheHandleOpensThePlayer() {
        NotchRig rig;
        rig.screens.set({makeScreen(1, {0, 0, 1512, H}, H, 0)});
        rig.controller->start();
        ScreenNotch& n = rig.notch(1);
        const QPointF onHandle(756 + 35, H - 10); // inside the hot rectangle, beside the mark
        const auto pointerTo = [&](QPointF p) {
            rig.pointer.at = native(p);
            rig.controller->trackPointer(p);
        };
        pointerTo(onHandle);
        rig.queue.advance(0.1);
        QVERIFY(!n.model().isExpanded());
        rig.queue.advance(0.05);
        QVERIFY(n.model().isExpanded());
        QCOMPARE(n.model().sizeFor(Presentation::expanded), QSizeF(360, 90)); // the idle text
        pointerTo(away);
        rig.queue.advance(0.12);
        QVERIFY(!n.model().isExpanded());
        QVERIFY(n.model().showsHandle());

        // A paused track whose linger has run out: idle again, and the handle opens its player.
        rig.track(true);
        rig.track(false);
        rig.queue.advance(4.1);
        QCOMPARE(n.model().presentation(), Presentation::idle);
        pointerTo(onHandle);
        rig.queue.advance(0.15);
        QCOMPARE(n.model().presentation(), Presentation::expanded);
        QCOMPARE(n.model().sizeFor(Presentation::expanded), QSizeF(500, 148));
        // Just outside the rectangle it does not open.
        pointerTo(away);
        rig.queue.advance(0.2);
        pointerTo({756 - 41, H - 5});
        rig.queue.advance(0.5);
        QVERIFY(!n.model().isExpanded());
    }

    void restingOpensAfterTheDelay() {
        Rig rig;
        rig.pointerTo(onNotch);
        rig.queue.advance(0.1);
        rig.pointerTo(away);
        rig.queue.advance(1.0);
        QVERIFY(!rig.model().isExpanded());
        QCOMPARE(rig.haptics.ticks, 0);

        rig.pointerTo(onNotch);
        QVERIFY(rig.panelState(1).inputRegion == QRegion(0, 0, 680, 250)); // the whole panel while hovered
        rig.queue.advance(0.2);
        QVERIFY(rig.model().isExpanded());
        QCOMPARE(rig.haptics.ticks, 1);
        QCOMPARE(rig.pointer.queries, 1); // asked once, when it opened

        // Leaving and coming back within the close delay keeps it open.
        rig.pointerTo(away);
        rig.queue.advance(0.1);
        rig.pointerTo(onNotch);
        rig.queue.advance(1.0);
        QVERIFY(rig.model().isExpanded());
        rig.pointerTo(away);
        rig.queue.advance(0.12);
        QVERIFY(!rig.model().isExpanded());
        QCOMPARE(rig.haptics.ticks, 1);
    }

    void openDelayThatIsNoWaitWaitsTheDefault_data() {
        QTest::addColumn<double>("delay");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("negative") << -1.0;
    }
    void openDelayThatIsNoWaitWaitsTheDefault() {
        QFETCH(double, delay);
        Rig rig;
        rig.prefs.setOpenDelay(delay);
        rig.pointerTo(onNotch);
        rig.queue.advance(0.11);
        QVERIFY(!rig.model().isExpanded());
        rig.queue.advance(0.01);
        QVERIFY(rig.model().isExpanded());
    }

    void aHeldButtonKeepsItOpenUntilReleased() {
        Rig rig;
        rig.expandWithTrack();
        rig.pointer.buttons = Qt::LeftButton; // dragging the scrubber out
        rig.pointerTo(away);
        rig.queue.advance(1.0);
        QVERIFY(rig.model().isExpanded());

        rig.pointer.buttons = Qt::NoButton;
        PanelPointerEvent release; // delivered to the panel by the implicit grab
        release.type = PanelPointerEvent::Type::release;
        release.button = Qt::LeftButton;
        release.globalPosition = native(away);
        FakePanelWindow::send(rig.panelState(1), release);
        rig.queue.advance(0.11);
        QVERIFY(rig.model().isExpanded());
        rig.queue.advance(0.01);
        QVERIFY(!rig.model().isExpanded());
    }

    // Through XWayland the X server keeps placing the pointer on the notch after it went on over
    // the compositor's own windows; only the panel's leave tells. The player closes, stays closed
    // while the server's stale position stays, and opens again when the pointer comes back.
    void leaveThatThePlatformDidNotFollowCloses() {
        Rig rig;
        rig.expandWithTrack();
        const auto send = [&](PanelPointerEvent::Type type, QPointF global) {
            PanelPointerEvent e;
            e.type = type;
            e.globalPosition = native(global);
            FakePanelWindow::send(rig.panelState(1), e);
        };
        send(PanelPointerEvent::Type::leave, onNotch); // the server still says: on the notch
        rig.queue.advance(0.12);
        QVERIFY(!rig.model().isExpanded());
        rig.queue.advance(2.0);
        QVERIFY(!rig.model().isExpanded());
        QVERIFY(!rig.n().isHovering());
        QVERIFY(!rig.n().hasPendingOpen());
        QCOMPARE(rig.n().pointerLocation().x(), pointerNowhere.x());

        send(PanelPointerEvent::Type::enter, onNotch);
        rig.queue.advance(0.2);
        QVERIFY(rig.model().isExpanded());

        // A server that moved the pointer since is believed again.
        send(PanelPointerEvent::Type::leave, onNotch);
        rig.pointer.at = native(QPointF(700, 975));
        QCOMPARE(rig.n().pointerLocation(), QPointF(700, 975));

        // A leave whose position is off the notch closes as always.
        Rig plain;
        plain.expandWithTrack();
        plain.pointer.at = native(away);
        PanelPointerEvent e;
        e.type = PanelPointerEvent::Type::leave;
        e.globalPosition = native(away);
        FakePanelWindow::send(plain.panelState(1), e);
        plain.queue.advance(0.12);
        QVERIFY(!plain.model().isExpanded());
        QCOMPARE(plain.n().pointerLocation(), away);
    }

    // Through XWayland 22.1 even the leave never comes: where the
    // platform may lose the pointer, an open player that hears nothing of it for the limit takes it
    // for gone; the next motion over the notch opens it again. Elsewhere a resting pointer keeps
    // it open.
    void silentPointerWherePlatformMayLoseIt_data() {
        QTest::addColumn<bool>("losesTrack");
        QTest::newRow("XWayland") << true;
        QTest::newRow("X11, Wayland") << false;
    }
    void silentPointerWherePlatformMayLoseIt() {
        QFETCH(bool, losesTrack);
        Rig rig;
        rig.pointer.losesTrack = losesTrack;
        rig.track(true);
        rig.pointer.at = native(onNotch);
        const auto move = [&] {
            PanelPointerEvent e;
            e.type = PanelPointerEvent::Type::move;
            e.globalPosition = native(onNotch);
            FakePanelWindow::send(rig.panelState(1), e);
        };
        move();
        rig.queue.advance(2.0);
        QVERIFY(rig.model().isExpanded());
        move(); // the silence starts anew
        rig.queue.advance(NotchController::silentPointerLimit - 0.1);
        QVERIFY(rig.model().isExpanded());
        rig.queue.advance(0.1 + ScreenNotch::closeDelay);
        QCOMPARE(rig.model().isExpanded(), !losesTrack);
        rig.queue.advance(10.0);
        QCOMPARE(rig.model().isExpanded(), !losesTrack);
        QCOMPARE(rig.n().hasPendingOpen(), false);
        if (!losesTrack) return;

        move();
        rig.queue.advance(0.2);
        QVERIFY(rig.model().isExpanded());
        // A held button (the scrubber dragged) is no silence.
        rig.pointer.buttons = Qt::LeftButton;
        rig.queue.advance(10.0);
        QVERIFY(rig.model().isExpanded());
        // Nor is the context menu's time on screen: it takes the pointer's events.
        rig.pointer.buttons = Qt::NoButton;
        QVERIFY(rig.rightClick());
        rig.queue.advance(10.0);
        QVERIFY(rig.model().isExpanded());
    }

    void lockedNotchNeverOpensNorShowsAMenu() {
        Rig rig;
        rig.sessionLock.set(true);
        rig.pointerTo(onNotch);
        rig.queue.advance(1.0);
        QVERIFY(!rig.model().isExpanded());
        QVERIFY(!rig.rightClick());
        QVERIFY(!rig.controller->contextMenu());
    }

    // The session locks while the pointer rests on the notch or the idle handle, within the hover
    // delay: the pending open never fires, with the lock presentation on or off, and the locked
    // screen's panel takes no pointer at all. After the unlock hovering opens again.
    void lockCancelsThePendingOpen_data() {
        QTest::addColumn<bool>("housing");
        QTest::addColumn<bool>("lockScreen");
        QTest::newRow("housing, lock shown") << true << true;
        QTest::newRow("housing, lock not shown") << true << false;
        QTest::newRow("idle handle, lock shown") << false << true;
        QTest::newRow("idle handle, lock not shown") << false << false;
    }
    void lockCancelsThePendingOpen() {
        QFETCH(bool, housing);
        QFETCH(bool, lockScreen);
        NotchRig rig;
        rig.prefs.setLockScreen(lockScreen);
        rig.prefs.setOpenDelay(0.5); // a user's longer delay leaves the lock time to come
        rig.screens.set(
            {housing ? housingScreen(1, {0, 0, 1512, H}, H) : makeScreen(1, {0, 0, 1512, H}, H, 0)});
        rig.controller->start();
        ScreenNotch& n = rig.notch(1);
        const QPointF on = housing ? onNotch : QPointF(756, H - 5);
        const auto pointerTo = [&](QPointF p) {
            rig.pointer.at = native(p);
            rig.controller->trackPointer(p);
        };
        pointerTo(on);
        rig.queue.advance(0.3);
        QVERIFY(n.hasPendingOpen());
        QVERIFY(!rig.panelState(1).inputRegion.isEmpty());

        rig.sessionLock.set(true);
        rig.queue.advance(2.0);
        QVERIFY(!n.model().isExpanded());
        QVERIFY(!n.hasPendingOpen());
        QVERIFY(!n.isHovering());
        QVERIFY(rig.panelState(1).inputRegion.isEmpty());
        pointerTo(away);
        pointerTo(on);
        rig.queue.advance(2.0);
        QVERIFY(!n.model().isExpanded());
        QVERIFY(rig.panelState(1).inputRegion.isEmpty());

        rig.sessionLock.set(false);
        rig.queue.advance(2.0); // past the unlocking symbol
        pointerTo(away);
        pointerTo(on);
        rig.queue.advance(0.5);
        QVERIFY(n.model().isExpanded());
    }

    // A player already open when the session locks closes, and nothing of it takes the pointer.
    void lockClosesAnOpenPlayer() {
        Rig rig;
        rig.prefs.setLockScreen(false);
        rig.expandWithTrack();
        rig.sessionLock.set(true);
        QVERIFY(!rig.model().isExpanded());
        QVERIFY(rig.panelState(1).inputRegion.isEmpty());
        rig.queue.advance(2.0);
        QVERIFY(!rig.model().isExpanded());
    }

    void trackpadSwipes_data() {
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("peak");
        QTest::addColumn<QList<QStringList>>("commands");
        QTest::newRow("80 left: next") << -80.0 << -22.0 << QList<QStringList>{{"send", "4"}};
        QTest::newRow("80 right: previous") << 80.0 << 22.0 << QList<QStringList>{{"send", "5"}};
        QTest::newRow("50 left: nothing") << -50.0 << -17.5 << QList<QStringList>{};
    }
    void trackpadSwipes() {
        QFETCH(double, distance);
        QFETCH(double, peak);
        QFETCH(QList<QStringList>, commands);
        Rig rig;
        rig.expandWithTrack();
        const int ticks = rig.haptics.ticks;
        rig.trackpad(0, ScrollPhase::began);
        for (int i = 0; i < 8; ++i)
            QVERIFY(rig.trackpad(distance / 8, ScrollPhase::changed));
        QCOMPARE(rig.model().swipeOffset(), peak);
        QCOMPARE(rig.skips(), commands);
        QCOMPARE(rig.haptics.ticks, ticks + int(commands.size()));

        QVERIFY(rig.trackpad(0, ScrollPhase::ended));
        QCOMPARE(rig.model().swipeOffset(), 0.0);
        QVERIFY(rig.model().swipeOffsetSpringsBack());
    }

    void scrollsThatAreNotSwipes() {
        Rig rig;
        rig.expandWithTrack();
        QVERIFY(!rig.trackpad(3, ScrollPhase::changed, 10));                    // mainly vertical: passed on
        QVERIFY(rig.trackpad(-90, ScrollPhase::none, 0, ScrollPhase::changed)); // inertia: swallowed
        QCOMPARE(rig.model().swipeOffset(), 0.0);
        QVERIFY(rig.skips().isEmpty());

        rig.launcher.write("{\"payload\":{}}\n"); // no track: everything passes through
        rig.queue.runPosted();
        QVERIFY(!rig.trackpad(-90, ScrollPhase::changed));
    }

    void wheelWithoutPhasesEndsAfterAPause() {
        Rig rig;
        rig.expandWithTrack();
        for (int click = 0; click < 10; ++click) { // button 7: one gesture of ten clicks
            QVERIFY(rig.wheel({-120, 0}));
            rig.queue.advance(0.05);
        }
        QCOMPARE(rig.skips(), (QList<QStringList>{{"send", "4"}}));
        QCOMPARE(rig.model().swipeOffset(), -22.0);
        rig.queue.advance(0.2); // the pause ends it
        QCOMPARE(rig.model().swipeOffset(), 0.0);
        QVERIFY(rig.model().swipeOffsetSpringsBack());

        for (int click = 0; click < 5; ++click) // button 6: the next gesture skips back
            QVERIFY(rig.wheel({120, 0}));
        QCOMPARE(rig.skips(), (QList<QStringList>{{"send", "4"}, {"send", "5"}}));
        QCOMPARE(rig.model().swipeOffset(), 22.0); // 75 × 0.35, held at the limit
        QVERIFY(!rig.wheel({0, -120}));            // a vertical wheel is passed on
    }

    void contextMenuOpensTheSettings_data() {
        QTest::addColumn<bool>("panelDrawsMenus");
        QTest::newRow("a toolkit menu (X11)") << false;
        QTest::newRow("the panel's own menu (Wayland)") << true;
    }

    void contextMenuOpensTheSettings() {
        QFETCH(bool, panelDrawsMenus);
        Rig rig;
        rig.panelState(1).drawsMenus = panelDrawsMenus;
        rig.expandWithTrack();
        QVERIFY(rig.rightClick());
        std::function<void()> choose;
        if (panelDrawsMenus) {
            QVERIFY(!rig.controller->contextMenu());
            QCOMPARE(rig.panelState(1).menuTitle, QStringLiteral("Settings"));
            choose = rig.panelState(1).menuAction;
        } else {
            QMenu* menu = rig.controller->contextMenu();
            QVERIFY(menu);
            QCOMPARE(menu->actions().size(), 1);
            QCOMPARE(menu->actions().front()->text(), QStringLiteral("Settings"));
            choose = [menu] { menu->actions().front()->trigger(); };
        }
        QVERIFY(choose);

        rig.model().setSwipeOffset(-10);
        rig.pointer.at = native(away);
        choose();
        QVERIFY(!rig.model().isExpanded()); // closed first
        QCOMPARE(rig.model().swipeOffset(), 0.0);
        QVERIFY(!rig.n().isHovering());
        QCOMPARE(rig.settingsShown, 1);
    }

    void menuDismissedBesideTheNotchClosesItOnceTheButtonIsUp() {
        // The dismissing press goes to the menu and its release elsewhere: the panel hears nothing.
        Rig rig;
        rig.expandWithTrack();
        QVERIFY(rig.rightClick());
        QMenu* menu = rig.controller->contextMenu();
        QVERIFY(menu);
        rig.pointer.at = native(away);
        rig.pointer.buttons = Qt::LeftButton;
        menu->close();
        QCoreApplication::processEvents();
        rig.queue.advance(2.0);
        QVERIFY(rig.model().isExpanded()); // not under a held button
        rig.pointer.buttons = Qt::NoButton;
        rig.queue.advance(2.0);
        QVERIFY(!rig.model().isExpanded());
        QVERIFY(!rig.n().isHovering());
    }

    void unpluggedNotchCancelsItsPendingOpen() {
        Rig rig;
        rig.pointerTo(onNotch);
        QVERIFY(rig.n().hasPendingOpen());
        rig.screens.set({});
        rig.queue.advance(1.0); // the job finds no notch and does nothing
        QVERIFY(rig.controller->notches().empty());
        QCOMPARE(rig.haptics.ticks, 0);
    }
};

QTEST_MAIN(NotchInteractionTest)
#include "NotchInteractionTest.moc"
