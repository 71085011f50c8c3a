#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "platform/linux/SignalFdWatcher.h"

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

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the mask and the signals wait for
    // the event loop's signalfd.
    SignalFdWatcher::blockSignals({SIGTERM, SIGINT});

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
    SingleInstance instance([&delegate] { delegate.applicationShouldHandleReopen(); });
    if (instance.claim() == SingleInstance::Outcome::handedOver) return 0;

    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
