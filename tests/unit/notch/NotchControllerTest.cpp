// The notch controller on fake screens and panels, on virtual time: which screens get a notch,
// where its panel stands, how large the notch is, the lock and the menu-bar measurement.
#include "NotchRig.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace {

// Two screens side by side: a 1920 × 1080 primary and a 1280 × 800 one right of it.
constexpr double H = 1080;
// The last argument is the height of the desktop's top panel; `right` leaves it out and so has
// none. H goes to both screens because flipping between y-down and y-up coordinates depends on the
// primary's height.
Screen left() {
    return makeScreen(1, {0, 0, 1920, H}, H, 27);
}
Screen right() {
    return makeScreen(2, {1920, 0, 1280, 800}, H);
}

// Turns the kinds into plain integers in display order, so tests can compare both content and
// order with one list.
QList<int> kinds(const NotchModel& model) {
    QList<int> out;
    for (ActivityKind k : model.activities())
        out << int(k);
    return out;
}

} // namespace

class NotchControllerTest : public QObject {
    Q_OBJECT
private slots:
    void allScreensThenOneUnplugged() {
        NotchRig rig;
        rig.screens.set({left(), right()});
        rig.controller->start();
        QCOMPARE(rig.controller->notches().size(), size_t(2));
        // Native placement: centred on each screen, hanging from its top panel (27 points on the
        // first, none on the second).
        QCOMPARE(rig.panelState(1).geometry, QRect(960 - 340, 27, 680, 250));
        // The centre of the second screen is 1920 + 640 = 2560, and half the panel's width of 680
        // is 340, so its left edge is 2220.
        QCOMPARE(rig.panelState(2).geometry, QRect(1920 + 640 - 340, 0, 680, 250));
        QVERIFY(rig.panelState(1).shown && rig.panelState(2).shown);

        // The address is kept to prove identity: an equal but rebuilt model would have lost the
        // expanded state set on the next line.
        NotchModel* survivor = &rig.notch(1).model();
        survivor->setExpanded(true);
        // Taken before the screen goes, so the panel's record can still be read after the
        // controller has dropped it. Index 1 is the panel made second.
        auto gone = rig.panels.panels.at(1);
        rig.screens.set({left()});
        QCOMPARE(rig.controller->notches().size(), size_t(1));
        QCOMPARE(&rig.notch(1).model(), survivor);
        QVERIFY(survivor->isExpanded());
        QVERIFY(!gone->alive);
        QVERIFY(!gone->shown);
        QCOMPARE(rig.panels.panels.size(), size_t(2)); // the survivor's panel was reused
    }

    void displayChoice_data() {
        QTest::addColumn<int>("display");
        QTest::addColumn<bool>("withBuiltIn");
        QTest::addColumn<QList<quint32>>("ids");
        QTest::newRow("all") << int(DisplayChoice::all) << true << QList<quint32>{1, 2, 3};
        QTest::newRow("main") << int(DisplayChoice::main) << true << QList<quint32>{2};
        QTest::newRow("built-in") << int(DisplayChoice::builtIn) << true << QList<quint32>{3};
        // Without a built-in screen the choice falls back to the main one, so the user is not left
        // without a notch.
        QTest::newRow("built-in missing: main") << int(DisplayChoice::builtIn) << false << QList<quint32>{2};
    }
    void displayChoice() {
        QFETCH(int, display);
        QFETCH(bool, withBuiltIn);
        QFETCH(QList<quint32>, ids);
        NotchRig rig;
        std::vector<Screen> list{left(), right()};
        if (withBuiltIn) list.push_back(makeScreen(3, {3200, 0, 1512, 982}, H, 0, "eDP-1"));
        // The primary is passed separately from the list, so "main" must yield 2 although screen 1
        // comes first.
        rig.screens.set(list, right()); // the desktop's primary is the second one
        rig.controller->start();
        // Changed while running, as the settings window does.
        rig.prefs.setDisplay(DisplayChoice(display));
        rig.controller->syncScreens();
        QList<quint32> have;
        for (const auto& [id, n] : rig.controller->notches())
            have << id;
        QCOMPARE(have, ids);
        // The ids alone would not show a leaked panel. The count of living ones proves that panels
        // of deselected screens were closed.
        QCOMPARE(rig.panels.alive(), int(ids.size()));
    }

    void resolutionChangeMovesAndResizes() {
        NotchRig rig;
        rig.screens.set({left(), right()});
        rig.controller->start();
        NotchModel* model = &rig.notch(2).model();
        // With no top panel the notch takes its fallback height of 24; after the change below it
        // follows the new panel's 30.
        QCOMPARE(model->notch(), QSizeF(200, 24));
        rig.screens.set({left(), makeScreen(2, {1920, 0, 2560, 1440}, H, 30)});
        QCOMPARE(&rig.notch(2).model(), model);
        QCOMPARE(rig.panelState(2).geometry, QRect(1920 + 1280 - 340, 30, 680, 250));
        // The same place in the other coordinate system: native y runs down from the top, while
        // `frame()` runs up from the primary's bottom. The lower edge is therefore 1080 - 30 - 250
        // = 800.
        QCOMPARE(rig.notch(2).panel().frame(), QRectF(1920 + 1280 - 340, H - 30 - 250, 680, 250));
        QCOMPARE(model->notch(), QSizeF(200, 30));
    }

    void notchSizesAndPlacement_data() {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<bool>("hasNotch");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("panelTop"); // native y of the panel's top edge
        // A real housing has to be covered, so the panel starts at y = 0 and the notch takes the
        // housing's size instead of hanging below the 32-point strip.
        QTest::newRow("camera housing: covered at the top edge")
            << housingScreen(1, {0, 0, 1512, 982}, 982) << true << QSizeF(184, 32) << 0;
        QTest::newRow("25-point top panel: hangs below it")
            << makeScreen(1, {0, 0, 1512, 982}, 982, 25) << false << QSizeF(200, 25) << 25;
        QTest::newRow("no top panel")
            << makeScreen(1, {0, 0, 1512, 982}, 982, 0) << false << QSizeF(200, 24) << 0;
        // A reserved strip of 600 out of 982 points is not believed. Hanging below it would put
        // the notch past the middle of the screen, so the values are those for no panel.
        QTest::newRow("a 'top panel' of most of the screen is none")
            << makeScreen(1, {0, 0, 1512, 982}, 982, 600) << false << QSizeF(200, 24) << 0;
        // Both areas beside the housing are needed to work out its width. With one missing the
        // screen counts as having none: the default width of 200, hung below the 32-point strip.
        Screen onlyLeft = housingScreen(1, {0, 0, 1512, 982}, 982);
        onlyLeft.auxiliaryTopRightArea.reset();
        QTest::newRow("one auxiliary area missing") << onlyLeft << false << QSizeF(200, 32) << 32;
    }
    void notchSizesAndPlacement() {
        QFETCH(Screen, screen);
        NotchRig rig;
        rig.screens.set({screen});
        rig.controller->start();
        QFETCH(bool, hasNotch);
        QFETCH(QSizeF, size);
        QFETCH(int, panelTop);
        QCOMPARE(rig.notch(1).model().hasNotch(), hasNotch);
        QCOMPARE(rig.notch(1).model().notch(), size);
        // The panel stays 680 × 250 and centred at 756 in every row; only its top edge moves. The
        // notch's own size is drawn inside it.
        QCOMPARE(rig.panelState(1).geometry, QRect(756 - 340, panelTop, 680, 250));
    }

    void topPanelComesAndGoes() {
        NotchRig rig;
        rig.screens.set({makeScreen(1, {0, 0, 1920, H}, H)});
        rig.controller->start();
        // The playing track gives the notch a music activity, and with it the wings that the
        // pointer is placed on.
        rig.track(true);
        rig.controller->trackPointer({960, H - 10}); // on the wings, below no panel
        QVERIFY(rig.notch(1).isHovering());
        rig.screens.set({makeScreen(1, {0, 0, 1920, H}, H, 32)});
        QCOMPARE(rig.panelState(1).geometry, QRect(960 - 340, 32, 680, 250));
        QCOMPARE(rig.notch(1).model().notch(), QSizeF(200, 32));
        // The hot rectangle went down with the notch: the panel's own band no longer counts.
        rig.controller->trackPointer({960, H - 10});
        QVERIFY(!rig.notch(1).isHovering());
        // 40 points below the screen's top is 8 points inside the notch, which now runs from 32 to
        // 64.
        rig.controller->trackPointer({960, H - 40});
        QVERIFY(rig.notch(1).isHovering());
    }

    void fullscreenWindowKeepsTheMusicOut() {
        NotchRig rig;
        Screen plain = makeScreen(1, {0, 0, 1920, H}, H, 27);
        Screen housing = housingScreen(2, {1920, 0, 1512, 982}, H);
        rig.screens.set({plain, housing});
        rig.controller->start();
        rig.track(true);
        QCOMPARE(kinds(rig.notch(1).model()), QList<int>{int(ActivityKind::music)});

        // Both screens report a fullscreen window, so the differing outcome below comes from the
        // housing alone.
        plain.fullscreenWindow = housing.fullscreenWindow = true;
        rig.screens.set({plain, housing});
        NotchModel& model = rig.notch(1).model();
        QVERIFY(model.activities().isEmpty());
        // With its only activity held back the notch falls to idle, not to an empty music view.
        QCOMPARE(model.presentation(), Presentation::idle);
        // A housing hides the wings: that notch keeps its music.
        QCOMPARE(kinds(rig.notch(2).model()), QList<int>{int(ActivityKind::music)});
        // Levels, the camera and the lock still show over the film.
        rig.camera(true);
        QCOMPARE(kinds(model), QList<int>{int(ActivityKind::camera)});
        rig.controller->showHUD(HUDKind::volume, 0.5, false);
        QCOMPARE(model.presentation(), Presentation::hud);

        plain.fullscreenWindow = false;
        rig.screens.set({plain, housing});
        // The music returns without a new track event, since it was only held back while the
        // window was fullscreen. It ranks behind the camera.
        QCOMPARE(kinds(model), (QList<int>{int(ActivityKind::camera), int(ActivityKind::music)}));
    }

    void screensWithoutUsableGeometryGetNoPanel() {
        NotchRig rig;
        rig.controller->start();
        QVERIFY(rig.controller->notches().empty()); // no screen at all
        const double nan = std::numeric_limits<double>::quiet_NaN();
        Screen zero = left(), absurd = right(), broken = right();
        zero.frame = QRectF(0, 0, 0, 0);
        absurd.frame.setWidth(1e12);
        // An id of its own, because `right()` would repeat the id of `absurd`, and a repeated id
        // is dropped whatever its geometry.
        broken.id = 3;
        broken.frame.setHeight(nan);
        // Three ways to be unusable: an empty frame, a width far beyond any pixel range and a
        // height that is not a number. None may reach the panel factory.
        rig.screens.set({zero, absurd, broken});
        QVERIFY(rig.controller->notches().empty());
        QCOMPARE(rig.panels.alive(), 0);

        rig.screens.set({left(), right()});
        QCOMPARE(rig.controller->notches().size(), size_t(2));
        rig.screens.set({});
        QCOMPARE(rig.panels.alive(), 0);
        rig.screens.set({left()}); // panels come back with the screen
        QVERIFY(rig.panelState(1).shown);
    }

    void sameIdTwiceFirstWins() {
        NotchRig rig;
        Screen twin = right();
        twin.id = 1;
        rig.screens.set({left(), twin});
        rig.controller->start();
        QCOMPARE(rig.controller->notches().size(), size_t(1));
        // The frame tells the two apart, as both carry id 1; the twin's would start at x = 1920.
        QCOMPARE(rig.notch(1).screen().frame, left().frame);
    }

    void lockAndUnlock() {
        NotchRig rig;
        rig.screens.set({left(), right()});
        rig.controller->start();
        // Asks for the window number when called, so it works only while that screen still has its
        // notch.
        const auto number = [&](quint32 id) { return std::to_string(rig.notch(id).panel().windowNumber()); };

        rig.sessionLock.set(true);
        QVERIFY(rig.controller->isLocked());
        QCOMPARE(rig.notch(1).model().lock(), std::optional(LockState::locked));
        // Panels enter the space in id order, one call each, as soon as the session locks.
        QCOMPARE(lockSpaceCalls, (std::vector<std::string>{"add " + number(1), "add " + number(2)}));

        lockSpaceCalls.clear();
        rig.sessionLock.set(false);
        QCOMPARE(rig.notch(2).model().lock(), std::optional(LockState::unlocking));
        // Just short of the 1.2 s that the unlocking state lasts. Leaving the space earlier would
        // take the panels away during that state, so nothing may be recorded yet.
        rig.queue.advance(1.19);
        QVERIFY(lockSpaceCalls.empty());
        rig.queue.advance(0.01);
        QCOMPARE(lockSpaceCalls, (std::vector<std::string>{"remove " + number(1), "remove " + number(2)}));

        // Locked again within the 1.2 s: the panels stay in the space.
        lockSpaceCalls.clear();
        rig.sessionLock.set(false);
        rig.queue.advance(0.5);
        rig.sessionLock.set(true);
        rig.queue.advance(2.0);
        QCOMPARE(lockSpaceCalls, (std::vector<std::string>{"add " + number(1), "add " + number(2)}));

        // A screen connected while locked starts locked, in the space.
        lockSpaceCalls.clear();
        rig.screens.set({left(), right(), makeScreen(3, {3200, 0, 800, 600}, H)});
        QCOMPARE(rig.notch(3).model().lock(), std::optional(LockState::locked));
        // Only the new panel is added. The two already inside must not be added a second time.
        QCOMPARE(lockSpaceCalls, (std::vector<std::string>{"add " + number(3)}));
        // Counted over the whole test: several locks and a new screen still share one space.
        QCOMPARE(rig.spaceCreations, 1);
    }

    void aScreenUnpluggedAfterUnlockingStillLeavesTheSpace() {
        NotchRig rig;
        rig.screens.set({left(), right()});
        rig.controller->start();
        // Stored as text up front, because the notch that knows this number is gone by the time it
        // is compared.
        const std::string second = std::to_string(rig.notch(2).panel().windowNumber());
        rig.sessionLock.set(true);
        lockSpaceCalls.clear();
        rig.sessionLock.set(false);
        rig.queue.advance(0.5);
        rig.screens.set({left()});
        QCOMPARE(rig.controller->notches().size(), size_t(1));
        rig.queue.advance(1.0);
        QVERIFY(std::find(lockSpaceCalls.begin(), lockSpaceCalls.end(), "remove " + second) !=
                lockSpaceCalls.end());
        // The lock's own calls were cleared, so two entries mean one removal for each panel:
        // unplugging neither skips the second nor doubles it.
        QCOMPARE(lockSpaceCalls.size(), size_t(2));
    }

    void lockWithTheOptionOff() {
        NotchRig rig;
        rig.prefs.setLockScreen(false);
        rig.screens.set({left()});
        rig.controller->start();
        rig.sessionLock.set(true);
        // The session state is still tracked with the option off; only the notch's display of it
        // and the space are left out.
        QVERIFY(rig.controller->isLocked());
        QVERIFY(!rig.notch(1).model().lock());
        QCOMPARE(rig.spaceCreations, 0); // the space is never made
    }

    void roomChangesOfAPointOrLessAreDropped() {
        NotchRig rig;
        rig.screens.set({left()});
        rig.controller->start();
        NotchModel& model = rig.notch(1).model();
        const auto apply = [&](std::optional<double> v) {
            // Id 99 belongs to no notch and must be ignored, as may happen when a screen goes
            // while a measurement is under way.
            rig.controller->applyMenuBarRoom({{1, v}, {99, 5.0}});
        };
        apply(120.0);
        QCOMPARE(model.rightRoom(), std::optional(120.0));
        // Differs by 0.8 from the stored 120 and is dropped, which keeps tiny shifts from resizing
        // the notch. The next value is compared with the stored 120, not with 120.8.
        apply(120.8);
        QCOMPARE(model.rightRoom(), std::optional(120.0));
        apply(122.0);
        QCOMPARE(model.rightRoom(), std::optional(122.0));
        // Losing the value is always a change; there is no distance to compare with the threshold.
        apply(std::nullopt);
        QCOMPARE(model.rightRoom(), std::nullopt);
    }

    void measurementTicks() {
        NotchRig rig;
        rig.screens.set({housingScreen(1, {0, 0, 1512, 982}, 982)});
        rig.controller->start();
        QCOMPARE(rig.tray->measurements, 1); // at start
        // While idle only every fourth tick measures, so three intervals add nothing to the one
        // made at start.
        rig.queue.advance(3 * NotchController::measureInterval);
        QCOMPARE(rig.tray->measurements, 1);
        rig.queue.advance(NotchController::measureInterval); // tick 4
        QCOMPARE(rig.tray->measurements, 2);
        // The tray is empty, so the room is the full distance: the notch ends at the centre 756
        // plus half its width of 184, and 1512 - 848 = 664.
        QCOMPARE(rig.notch(1).model().rightRoom(), std::optional(1512.0 - (756 + 92)));

        rig.camera(true); // an activity: every tick
        rig.queue.advance(3 * NotchController::measureInterval);
        // Each of the three ticks measures while an activity shows: 2 + 3 = 5.
        QCOMPARE(rig.tray->measurements, 5);

        rig.sessionLock.set(true); // never while locked
        // Four ticks are enough for one measurement even at the idle rate, so an unchanged count
        // shows that locking stops them altogether.
        rig.queue.advance(4 * NotchController::measureInterval);
        QCOMPARE(rig.tray->measurements, 5);
    }

    void screensWithoutHousingAreNotMeasured() {
        NotchRig rig;
        rig.screens.set({left()});
        rig.controller->start();
        // Eight idle ticks would bring two measurements, plus one at start, on a screen with a
        // housing. Here the wings have no menu bar room to respect.
        rig.queue.advance(8 * NotchController::measureInterval);
        QCOMPARE(rig.tray->measurements, 0);
    }

    void hudReachesEveryNotch() {
        NotchRig rig;
        rig.screens.set({left(), right()});
        rig.controller->start();
        rig.controller->showHUD(HUDKind::brightness, 0.25, false);
        for (quint32 id : {1u, 2u})
            QCOMPARE(rig.notch(id).model().hud(), std::optional(HUDState{HUDKind::brightness, 0.25, false}));
    }

    void outlinePaintsTheCurrentSizeAtTheTop() {
        NotchRig rig;
        rig.screens.set({left()});
        rig.controller->start();
        // A cast to a reference throws if the content is of another type, so the test stops here
        // instead of reading through a null pointer.
        auto& outline = dynamic_cast<NotchOutline&>(rig.notch(1).content());
        // Coordinates are the panel's own: (680 - 200) / 2 = 240 from its left edge, and y = 0
        // because the panel already hangs below the 27-point strip.
        QCOMPARE(outline.shapeRect(), QRectF(240, 0, 200, 27));
        QCOMPARE(outline.coveredRegion(), QRegion(240, 0, 200, 27));
        QImage image(680, 250, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so without the fill the transparency checks below
        // would mean nothing.
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is read and destroyed.
            QPainter painter(&image);
            outline.paint(painter, image.rect());
        }
        QCOMPARE(image.pixelColor(340, 10), QColor(Qt::black));
        // x = 230 lies 10 points left of the shape and y = 30 lies 3 points below it, so both
        // prove that nothing is painted outside.
        QCOMPARE(image.pixelColor(230, 10).alpha(), 0);
        QCOMPARE(image.pixelColor(340, 30).alpha(), 0);

        // Repaints cover both the old shape and the new one.
        rig.panelState(1).updates.clear();
        rig.notch(1).model().setExpanded(true); // 360 × 93 without a track
        QCOMPARE(outline.shapeRect(), QRectF(160, 0, 360, 93));
        // One rectangle is enough: the old shape spans 240 to 440 and 27 points down, wholly
        // inside the new one from 160 to 520 and 93 down.
        QCOMPARE(rig.panelState(1).updates, (std::vector<QRect>{QRect(160, 0, 360, 93)}));
    }
};

Q_DECLARE_METATYPE(velmora::Screen)

QTEST_MAIN(NotchControllerTest)
#include "NotchControllerTest.moc"
