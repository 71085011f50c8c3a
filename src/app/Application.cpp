#include "app/AppDelegate.h"
#include "app/SingleInstance.h"

#include <QApplication>
#include <QTimer>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace velmora;

namespace {

// Velmora draws on X11 (directly, or through XWayland). Without a reachable X server Qt would
// abort; say what is wrong instead and fail.
bool checkDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::string_view(platform) != "xcb") return true;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        std::fprintf(stderr, "velmora: no X display: DISPLAY is not set\n");
        return false;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "velmora: cannot open the X display \"%s\"\n", name);
        return false;
    }
    XCloseDisplay(dpy);
    return true;
}

} // namespace

// The application, loaded by the `velmora` program when it is not a control command. Its entry is
// looked up by name.
extern "C" __attribute__((visibility("default"))) int velmora_run_application(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    // Our frames are timed by our own frame clock: Qt's idle wait before each repaint (5 ms) only
    // adds a wake-up and a delay to every frame.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    if (!checkDisplay()) return 1;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setOrganizationName(QStringLiteral("velmora"));
    QApplication::setDesktopFileName(QStringLiteral("org.velmora.Velmora"));
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate;
    SingleInstance instance(
        [&delegate] { delegate.applicationShouldHandleReopen(); },
        [&delegate](const MediaKeyTap::Press& press) { return delegate.handleControl(press); });
    if (instance.claim() == SingleInstance::Outcome::handedOver) return 0;

    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
