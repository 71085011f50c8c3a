#pragma once

// Reads the X server's own view of windows on a connection of the test's own, and plays pointer
// input through XTEST, so the checks never rest on the program's bookkeeping.

#include <QProcess>
#include <QRect>
#include <QString>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

#include <functional>
#include <optional>
#include <vector>

namespace velmora::test {

class XProbe {
public:
    XProbe() : dpy(XOpenDisplay(nullptr)) {}
    ~XProbe() {
        if (dpy) XCloseDisplay(dpy);
    }
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    Window root() const { return DefaultRootWindow(dpy); }

    QString name(Window w) const {
        char* n = nullptr;
        QString s;
        if (XFetchName(dpy, w, &n) && n) s = QString::fromUtf8(n);
        if (n) XFree(n);
        return s;
    }

    // Every mapped window named `title`, at any depth (a window manager reparents them).
    std::vector<Window> viewable(const QString& title) const {
        std::vector<Window> out;
        std::function<void(Window, int)> walk = [&](Window w, int depth) {
            Window r, parent, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(dpy, w, &r, &parent, &children, &n)) return;
            for (unsigned int i = 0; i < n; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
                    name(children[i]) == title)
                    out.push_back(children[i]);
                if (depth < 3) walk(children[i], depth + 1);
            }
            if (children) XFree(children);
        };
        walk(root(), 0);
        return out;
    }

    // A window's rectangle in root coordinates.
    QRect frame(Window w) const {
        XWindowAttributes a;
        XGetWindowAttributes(dpy, w, &a);
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(dpy, w, root(), 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }

    std::vector<QRect> frames(const QString& title) const {
        std::vector<QRect> out;
        for (Window w : viewable(title))
            out.push_back(frame(w));
        std::sort(out.begin(), out.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
        return out;
    }

    // The bounding shape's rectangles; none when the window is not shaped.
    std::optional<std::vector<QRect>> boundingShape(Window w) const {
        Bool bShaped = False, cShaped = False;
        int xb, yb, xc, yc;
        unsigned int wb, hb, wc, hc;
        XShapeQueryExtents(dpy, w, &bShaped, &xb, &yb, &wb, &hb, &cShaped, &xc, &yc, &wc, &hc);
        if (!bShaped) return std::nullopt;
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(dpy, w, ShapeBounding, &count, &ordering);
        std::vector<QRect> out;
        for (int i = 0; i < count; ++i)
            out.emplace_back(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        if (rects) XFree(rects);
        return out;
    }

    std::vector<QRect> inputShape(Window w) const {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(dpy, w, ShapeInput, &count, &ordering);
        std::vector<QRect> out;
        for (int i = 0; i < count; ++i)
            out.emplace_back(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        if (rects) XFree(rects);
        return out;
    }

    Window topLevelOf(Window w) const {
        for (;;) {
            Window r, parent, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(dpy, w, &r, &parent, &children, &n)) return w;
            if (children) XFree(children);
            if (parent == r) return w;
            w = parent;
        }
    }

    // The root's children from bottom to top.
    std::vector<Window> stacking() const {
        Window r, parent, *children = nullptr;
        unsigned int n = 0;
        XQueryTree(dpy, root(), &r, &parent, &children, &n);
        std::vector<Window> out(children, children + n);
        if (children) XFree(children);
        return out;
    }

    void click(int x, int y, unsigned int button = 1) {
        XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(dpy, button, True, CurrentTime);
        XTestFakeButtonEvent(dpy, button, False, CurrentTime);
        XFlush(dpy);
    }
    void wheelClicks(unsigned int button, int count) {
        for (int i = 0; i < count; ++i) {
            XTestFakeButtonEvent(dpy, button, True, CurrentTime);
            XTestFakeButtonEvent(dpy, button, False, CurrentTime);
        }
        XFlush(dpy);
    }
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
        XFlush(dpy);
    }

    // A plain window that records the button presses it gets.
    Window createWitness(QRect r, const char* title = "witness") {
        const Window w = XCreateSimpleWindow(dpy, root(), r.x(), r.y(), unsigned(r.width()),
                                             unsigned(r.height()), 0, 0, WhitePixel(dpy, DefaultScreen(dpy)));
        XStoreName(dpy, w, title);
        XSelectInput(dpy, w, ButtonPressMask | StructureNotifyMask);
        XMapWindow(dpy, w);
        XSync(dpy, False);
        return w;
    }
    // Button presses that reached `w` since forgetPresses(); reading it consumes nothing, so it
    // can be polled.
    int pressesOn(Window w) {
        XSync(dpy, False);
        XEvent e;
        while (XCheckTypedEvent(dpy, ButtonPress, &e))
            m_presses.push_back(e.xbutton.window);
        return int(std::count(m_presses.begin(), m_presses.end(), w));
    }
    void forgetPresses() {
        pressesOn(None);
        m_presses.clear();
    }

    // Whether a window manager has announced itself on the root.
    bool windowManagerRuns() const {
        const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(dpy, root(), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after, &data);
        if (data) XFree(data);
        return n == 1;
    }

    // Openbox announces itself a moment before it redirects maps; a window mapped in between stays
    // unmanaged, so it is mapped again until the manager takes it in.
    bool managedOrMappedAgain(Window w) {
        if (topLevelOf(w) != w) return true;
        XUnmapWindow(dpy, w);
        XMapWindow(dpy, w);
        XSync(dpy, False);
        return false;
    }

    Display* dpy;

private:
    std::vector<Window> m_presses;
};

// A helper process the test starts and always ends.
struct Helper {
    QProcess process;
    explicit Helper(const QString& program, const QStringList& args = {}) {
        process.start(program, args);
        process.waitForStarted();
    }
    ~Helper() {
        process.terminate();
        if (!process.waitForFinished(3000)) process.kill();
        process.waitForFinished(3000);
    }
};

inline bool run(const QString& program, const QStringList& args) {
    return QProcess::execute(program, args) == 0;
}

} // namespace velmora::test
