// The notch among the desktop's own chrome on a real X server of its own: it hangs from the work
// area the window manager publishes and follows it, keeps itself above managed windows without
// fighting menus, tooltips or another program that wants the top, and keeps its music wings off
// a fullscreen window. The root properties are set here as a window manager would set them.
#include "LiveNotch.h"
#include "XProbe.h"
#include "platform/linux/x11/X11Stacking.h"

#include <QElapsedTimer>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString panelTitle = QStringLiteral("Velmora");

void setCardinals(XProbe& x, Window w, const char* name, std::vector<long> values, Atom type = XA_CARDINAL) {
    XChangeProperty(x.dpy, w, XInternAtom(x.dpy, name, False), type, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values.data()), int(values.size()));
    XSync(x.dpy, False);
}

void setAtoms(XProbe& x, Window w, const char* name, const std::vector<const char*>& atoms) {
    std::vector<long> values;
    for (const char* a : atoms)
        values.push_back(long(XInternAtom(x.dpy, a, False)));
    setCardinals(x, w, name, values, XA_ATOM);
}

void remove(XProbe& x, Window w, const char* name) {
    XDeleteProperty(x.dpy, w, XInternAtom(x.dpy, name, False));
    XSync(x.dpy, False);
}

// A window of the given type, created like the witness but not mapped yet.
Window typedWindow(XProbe& x, QRect r, const char* type, bool overrideRedirect = false) {
    XSetWindowAttributes a{};
    a.override_redirect = overrideRedirect;
    a.background_pixel = WhitePixel(x.dpy, DefaultScreen(x.dpy));
    const Window w =
        XCreateWindow(x.dpy, x.root(), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XStoreName(x.dpy, w, type);
    setAtoms(x, w, "_NET_WM_WINDOW_TYPE", {type});
    return w;
}

long indexIn(const std::vector<Window>& order, Window w) {
    return std::find(order.begin(), order.end(), w) - order.begin();
}

bool panelAbove(XProbe& x, Window panel, Window other) {
    const auto order = x.stacking();
    return indexIn(order, panel) > indexIn(order, x.topLevelOf(other));
}

int panelTop(XProbe& x) {
    const auto frames = x.frames(panelTitle);
    return frames.size() == 1 ? frames.front().y() : -1;
}

} // namespace

class DesktopChromeTest : public QObject {
    Q_OBJECT
    XProbe x;

private slots:
    void init() { QVERIFY(x.dpy); }

    void hangsFromTheWorkArea() {
        LiveNotch live;
        QTRY_COMPARE(panelTop(x), 0);
        NotchModel& model = live.controller.notches().begin()->second->model();
        QCOMPARE(model.notch(), QSizeF(200, 24));

        setCardinals(x, x.root(), "_NET_WORKAREA", {0, 32, 1920, 1048, 0, 0, 1920, 1080});
        QTRY_COMPARE(panelTop(x), 32);
        QCOMPARE(model.notch(), QSizeF(200, 32));

        // Another desktop with its own work area; GNOME's per-monitor areas win over it.
        setCardinals(x, x.root(), "_NET_CURRENT_DESKTOP", {1});
        QTRY_COMPARE(panelTop(x), 0);
        setCardinals(x, x.root(), "_GTK_WORKAREAS_D1", {0, 40, 1920, 1040});
        QTRY_COMPARE(panelTop(x), 40);
        QCOMPARE(model.notch(), QSizeF(200, 40));

        // Junk falls back to the top edge; sane values are followed again.
        setCardinals(x, x.root(), "_GTK_WORKAREAS_D1", {0, 0xFFFFFFF0, 1920, 1040});
        QTRY_COMPARE(panelTop(x), 0);
        setCardinals(x, x.root(), "_GTK_WORKAREAS_D1", {0, 28, 1920, 1052});
        QTRY_COMPARE(panelTop(x), 28);
        remove(x, x.root(), "_GTK_WORKAREAS_D1");
        remove(x, x.root(), "_NET_CURRENT_DESKTOP");
        QTRY_COMPARE(panelTop(x), 32);
        setCardinals(x, x.root(), "_NET_WORKAREA", {0, 32, 5000, 1048});
        QTRY_COMPARE(panelTop(x), 0);
        QCOMPARE(model.notch(), QSizeF(200, 24));
        remove(x, x.root(), "_NET_WORKAREA");
    }

    void staysAboveManagedWindowsOnly() {
        LiveNotch live;
        QTRY_COMPARE(x.viewable(panelTitle).size(), size_t(1));
        const Window panel = x.viewable(panelTitle).front();

        // A window mapped later, then raised over the panel: the panel comes back above it.
        const Window normal = x.createWitness({0, 0, 1920, 600}, "normal");
        QTRY_VERIFY(panelAbove(x, panel, normal));
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer clock;
            clock.start();
            XRaiseWindow(x.dpy, normal);
            XSync(x.dpy, False);
            QTRY_VERIFY(panelAbove(x, panel, normal));
            qInfo("back above a raised window after %lld ms", clock.elapsed());
        }

        // Menus and tooltips opened after the notch stay over it, unmanaged or not.
        const Window menu = typedWindow(x, {900, 0, 200, 300}, "_NET_WM_WINDOW_TYPE_POPUP_MENU", true);
        const Window tooltip = typedWindow(x, {900, 0, 200, 30}, "_NET_WM_WINDOW_TYPE_TOOLTIP");
        XMapRaised(x.dpy, menu);
        XMapRaised(x.dpy, tooltip);
        XRaiseWindow(x.dpy, normal); // and something worth raising for at the same time
        XRaiseWindow(x.dpy, menu);
        XRaiseWindow(x.dpy, tooltip);
        XSync(x.dpy, False);
        QTRY_VERIFY(panelAbove(x, panel, normal));
        QTest::qWait(300);
        QVERIFY(!panelAbove(x, panel, menu));
        QVERIFY(!panelAbove(x, panel, tooltip));
        for (Window w : {menu, tooltip, normal})
            XDestroyWindow(x.dpy, w);
        XSync(x.dpy, False);
    }

    void noFightOverTheTop() {
        LiveNotch live;
        QTRY_COMPARE(x.viewable(panelTitle).size(), size_t(1));
        const Window panel = x.viewable(panelTitle).front();
        X11Stacking& stacking = live.panels.stacking();
        const Window rival = x.createWitness({0, 0, 1920, 600}, "rival");
        QTRY_VERIFY(panelAbove(x, panel, rival));
        const int before = stacking.raises();

        // Another program that raises its window whenever it is covered: the notch gives way
        // after a burst instead of spinning with it.
        QElapsedTimer clock;
        clock.start();
        while (!stacking.isPaused() && clock.elapsed() < 20000) {
            if (panelAbove(x, panel, rival)) {
                XRaiseWindow(x.dpy, rival);
                XSync(x.dpy, False);
            }
            QTest::qWait(5);
        }
        QVERIFY(stacking.isPaused());
        QVERIFY(stacking.raises() - before <= X11Stacking::burstRaises);
        // Once the rival calms down, the notch takes the top again.
        QTRY_VERIFY_WITH_TIMEOUT(panelAbove(x, panel, rival), 10000);
        XDestroyWindow(x.dpy, rival);
        XSync(x.dpy, False);
    }

    void noMusicOverAFullscreenWindow() {
        LiveNotch live;
        live.launcher.write(R"({"payload":{"title":"Song","playing":true}})"
                            "\n");
        QTRY_COMPARE(live.controller.notches().size(), size_t(1));
        NotchModel& model = live.controller.notches().begin()->second->model();
        QTRY_COMPARE(model.presentation(), Presentation::activity);

        const Window film = x.createWitness({0, 0, 1920, 1080}, "film");
        setAtoms(x, film, "_NET_WM_STATE", {"_NET_WM_STATE_FULLSCREEN"});
        setCardinals(x, x.root(), "_NET_ACTIVE_WINDOW", {long(film)}, XA_WINDOW);
        QTRY_COMPARE(model.presentation(), Presentation::idle);
        live.controller.showHUD(HUDKind::volume, 0.5, false);
        QCOMPARE(model.presentation(), Presentation::hud);

        // Leaving fullscreen brings the music back.
        remove(x, film, "_NET_WM_STATE");
        QTRY_VERIFY(live.screens.screens().front().fullscreenWindow == false);
        QVERIFY(!model.activities().isEmpty());
        remove(x, x.root(), "_NET_ACTIVE_WINDOW");
        XDestroyWindow(x.dpy, film);
        XSync(x.dpy, False);
    }

    void followsAWindowManagersStruts() {
        Helper wm("openbox", {"--sm-disable"});
        QTRY_VERIFY_WITH_TIMEOUT(x.windowManagerRuns(), 10000);
        const Window normal = x.createWitness({0, 300, 600, 300}, "normal");
        QTRY_VERIFY_WITH_TIMEOUT(x.managedOrMappedAgain(normal), 10000);
        LiveNotch live;
        QTRY_COMPARE(panelTop(x), 0);
        // A top panel that reserves 30 pixels: the manager publishes the smaller work area.
        const Window dock = typedWindow(x, {0, 0, 1920, 30}, "_NET_WM_WINDOW_TYPE_DOCK");
        setCardinals(x, dock, "_NET_WM_STRUT_PARTIAL", {0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0});
        setCardinals(x, dock, "_NET_WM_STRUT", {0, 0, 30, 0});
        XMapWindow(x.dpy, dock);
        XSync(x.dpy, False);
        QTRY_COMPARE_WITH_TIMEOUT(panelTop(x), 30, 10000);
        // Not taken in by the manager: no frame, no decoration.
        const Window panel = x.viewable(panelTitle).front();
        QCOMPARE(x.topLevelOf(panel), panel);
        XDestroyWindow(x.dpy, dock);
        XDestroyWindow(x.dpy, normal);
        XSync(x.dpy, False);
        QTRY_COMPARE_WITH_TIMEOUT(panelTop(x), 0, 10000);
    }
};

QTEST_MAIN(DesktopChromeTest)
#include "DesktopChromeTest.moc"
