// Notch panels on a real X server with monitors made by xrandr: where they stand, what their
// shape is with and without a compositing manager, that clicks pass through them, and how a real
// window manager treats them. Everything is read back from the X server.
#include "LiveNotch.h"
#include "XProbe.h"

#include <QGuiApplication>
#include <QMenu>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString panelTitle = QStringLiteral("Velmora");

void setMonitor(const QString& name, int x, int width, bool primary) {
    QVERIFY(run("xrandr", {"--setmonitor", name, QString("%1/254x1080/286+%2+0").arg(width).arg(x),
                           primary ? "screen" : "none"}));
}

} // namespace

class PanelTest : public QObject {
    Q_OBJECT
    XProbe x;

private slots:
    void init() {
        QVERIFY(x.dpy);
        run("xrandr", {"--delmonitor", "HDMI-1"});
        run("xrandr", {"--delmonitor", "eDP-1"});
        setMonitor("eDP-1", 0, 960, true);
        setMonitor("HDMI-1", 960, 960, false);
        QTRY_COMPARE(QGuiApplication::screens().size(), 2);
    }

    void panelsFollowTheMonitors() {
        LiveNotch live;
        QTRY_COMPARE(x.frames(panelTitle), (std::vector<QRect>{{140, 0, 680, 250}, {1100, 0, 680, 250}}));

        run("xrandr", {"--delmonitor", "HDMI-1"});
        QTRY_COMPARE(x.frames(panelTitle), (std::vector<QRect>{{140, 0, 680, 250}}));

        // The screen comes back, narrower. (Xvfb changes a monitor only by removing and adding it,
        // and Qt misses a change made that way at once; the move of a kept panel is a unit test.)
        setMonitor("HDMI-1", 960, 720, false);
        QTRY_COMPARE(x.frames(panelTitle), (std::vector<QRect>{{140, 0, 680, 250}, {980, 0, 680, 250}}));
    }

    void shapeFollowsTheCompositor() {
        LiveNotch live(DisplayChoice::builtIn);
        QTRY_COMPARE(x.viewable(panelTitle).size(), size_t(1));
        const Window first = x.viewable(panelTitle).front();
        const auto frames = x.frames(panelTitle);
        const auto input = x.inputShape(first);
        const auto panel = [&] {
            const auto panels = x.viewable(panelTitle);
            return panels.size() == 1 ? panels.front() : Window(0);
        };
        // No compositing manager: only the notch itself is there, 200 × 24 at the top centre.
        QTRY_COMPARE(x.boundingShape(first), std::optional(std::vector<QRect>{{240, 0, 200, 24}}));
        for (int round = 0; round < 2; ++round) {
            const Window before = panel();
            Helper compositor("xcompmgr");
            // Each compositing manager that takes over gets a panel window created after it came
            // (one that restarts may never draw a window mapped before it), the same as before.
            QTRY_VERIFY(panel() != 0 && panel() != before);
            QTRY_COMPARE(x.boundingShape(panel()), std::nullopt);
            QCOMPARE(x.frames(panelTitle), frames);
            QCOMPARE(x.inputShape(panel()), input);
        }
        QTRY_COMPARE(x.boundingShape(panel()), std::optional(std::vector<QRect>{{240, 0, 200, 24}}));
    }

    void clicksPassThroughThePanel() {
        const Window witness = x.createWitness({0, 0, 960, 400});
        LiveNotch live(DisplayChoice::builtIn);
        QTRY_COMPARE(x.frames(panelTitle).size(), size_t(1));
        {
            // The panel stands above the witness...
            const auto order = x.stacking();
            const auto at = [&](Window w) {
                return std::find(order.begin(), order.end(), w) - order.begin();
            };
            QVERIFY(at(x.topLevelOf(x.viewable(panelTitle).front())) > at(witness));
        }
        // Idle without a camera housing, it takes the pointer only over the handle at the top
        // centre (80 × 12 around the 40 × 5 mark).
        QCOMPARE(x.inputShape(x.viewable(panelTitle).front()), (std::vector<QRect>{{300, 0, 80, 12}}));
        x.forgetPresses();
        x.click(160, 200); // ...yet a click on its transparent area reaches the witness.
        QTRY_COMPARE(x.pressesOn(witness), 1);
        XDestroyWindow(x.dpy, witness);
        XSync(x.dpy, False);
    }

    void hoverSwipeAndContextMenu() {
        const Window witness = x.createWitness({0, 0, 960, 400});
        LiveNotch live(DisplayChoice::builtIn);
        live.launcher.write(R"({"payload":{"title":"Song","playing":true}})"
                            "\n");
        QTRY_COMPARE(x.frames(panelTitle).size(), size_t(1));
        ScreenNotch& notch = *live.controller.notches().begin()->second;
        QTRY_COMPARE(notch.model().presentation(), Presentation::activity);

        // Outside the hot rectangle the panel takes nothing.
        x.forgetPresses();
        x.click(160, 200);
        QTRY_COMPARE(x.pressesOn(witness), 1);

        x.moveTo(480, 10); // onto the notch's wings
        QTRY_VERIFY(notch.model().isExpanded());

        // A gesture of wheel clicks skips once; after a pause the next one skips back.
        x.wheelClicks(7, 6);
        QTRY_COMPARE(live.launcher.commands(), (QList<QStringList>{{"send", "4"}}));
        QTest::qWait(400);
        x.wheelClicks(6, 6);
        QTRY_COMPARE(live.launcher.commands(), (QList<QStringList>{{"send", "4"}, {"send", "5"}}));

        x.click(480, 10, 3);
        QTRY_VERIFY(live.controller.contextMenu() && live.controller.contextMenu()->isVisible());
        QStringList items;
        for (QAction* a : live.controller.contextMenu()->actions())
            items << a->text();
        QCOMPARE(items, QStringList{"Settings"});
        live.controller.contextMenu()->close();

        x.moveTo(480, 700); // away: it closes
        QTRY_VERIFY(!notch.model().isExpanded());
        XDestroyWindow(x.dpy, witness);
        XSync(x.dpy, False);
    }

    void windowManagerKeepsItAboveUnfocusedEverywhere() {
        Helper wm("openbox", {"--sm-disable"});
        QTRY_VERIFY_WITH_TIMEOUT(x.windowManagerRuns(), 10000);

        // A normal window that the manager has taken in: it is ready for ours too.
        const Window normal = x.createWitness({0, 0, 960, 600}, "normal");
        QTRY_VERIFY_WITH_TIMEOUT(x.managedOrMappedAgain(normal), 10000);

        LiveNotch live(DisplayChoice::builtIn);
        QTRY_COMPARE(x.frames(panelTitle),
                     (std::vector<QRect>{{140, 0, 680, 250}})); // not moved nor decorated
        const Window panel = x.viewable(panelTitle).front();

        // The normal window, raised and focused over the same spot, stays below the panel.
        run("xdotool", {"windowactivate", "--sync", QString::number(normal)});
        XRaiseWindow(x.dpy, normal);
        XSync(x.dpy, False);
        QTest::qWait(200);
        const auto order = x.stacking();
        const auto at = [&](Window w) {
            return std::find(order.begin(), order.end(), x.topLevelOf(w)) - order.begin();
        };
        QVERIFY(at(panel) > at(normal));

        // The panel never has the focus, even after a click on the notch.
        x.click(480, 5);
        QTest::qWait(200);
        Window focus;
        int revert;
        XGetInputFocus(x.dpy, &focus, &revert);
        QVERIFY(focus != panel);

        // And it shows on every desktop, where the normal window does not.
        for (const QString desktop : {"1", "2", "0"}) {
            QVERIFY(run("xdotool", {"set_desktop", desktop}));
            QTRY_COMPARE(x.viewable("normal").size(), size_t(desktop == "0" ? 1 : 0));
            QCOMPARE(x.viewable(panelTitle).size(), size_t(1));
        }
        XDestroyWindow(x.dpy, normal);
        XSync(x.dpy, False);
    }
};

QTEST_MAIN(PanelTest)
#include "PanelTest.moc"
