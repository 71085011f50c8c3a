#include "app/AppDelegate.h"
#include "app/DirectPress.h"
#include "app/PanelBackend.h"
#include "app/SingleInstance.h"
#include "hud/KeyNames.h"
#include "platform/linux/wayland/WaylandDisplay.h"
#include "platform/linux/x11/XcbSupport.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTimer>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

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

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Picks the panels' window system and says which, once. False when there is none to use.
bool choosePanels(int argc, char** argv) {
    PanelSession session;
    session.forced = forcedPanelBackend(argc, argv);
    session.xDisplay = isSet("DISPLAY");
    std::unique_ptr<WaylandDisplay> wayland;
    const bool x11Forced = session.forced.trimmed().compare(QLatin1String("x11"), Qt::CaseInsensitive) == 0;
    if (!x11Forced && isSet("WAYLAND_DISPLAY")) {
        QString error;
        wayland = WaylandDisplay::connectToCompositor(&error);
        if (!wayland) std::fprintf(stderr, "velmora: %s\n", qPrintable(error));
        session.waylandDisplay = wayland != nullptr;
        session.layerShell = wayland && wayland->layerShell();
    }
    const PanelChoice choice = choosePanelBackend(session);
    std::fprintf(stderr, "velmora: %s\n", qPrintable(choice.message));
    if (!choice.backend) return false;
    if (*choice.backend != PanelBackend::wayland) return true;
    // The settings window and menus of Qt: on XWayland when there is one, else on Qt's own
    // Wayland platform, when installed.
    if (!session.xDisplay && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
        if (platforms.entryList({QStringLiteral("libqwayland*")}).isEmpty()) {
            std::fputs("velmora: the settings window needs XWayland (DISPLAY is not set) or Qt's Wayland "
                       "platform plugin\n",
                       stderr);
            return false;
        }
        qputenv("QT_QPA_PLATFORM", "wayland");
    }
    setPanelWaylandDisplay(std::move(wayland));
    return true;
}

QtMessageHandler qtMessages = nullptr;

// Qt ends the process when its X connection breaks (the delegate then adds that Velmora quits).
// Through XWayland that is most often the compositor going away and taking its X server along:
// then it is the compositor that is named.
void messages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("The X11 connection broke"))) {
        WaylandDisplay* wayland = panelWaylandDisplay();
        // The compositor's own socket closes first; XWayland notices and ends after it.
        if (wayland && wayland->hasHungUp(500)) {
            std::fputs(
                "velmora: the connection to the Wayland compositor was lost (its XWayland went with it)\n",
                stderr);
            return;
        }
        if (!wayland && xcb::isXWayland(nullptr)) {
            std::fputs(
                "velmora: the connection to XWayland was lost (the Wayland compositor may have gone)\n",
                stderr);
            return;
        }
    }
    if (qtMessages) qtMessages(type, context, message);
}

} // namespace

// The application, loaded by the `velmora` program when it is not a control command. Its entry is
// looked up by name.
extern "C" __attribute__((visibility("default"))) int velmora_run_application(int argc, char** argv) {
    if (!choosePanels(argc, argv)) return 1;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    // Our frames are timed by our own frame clock: Qt's idle wait before each repaint (5 ms) only
    // adds a wake-up and a delay to every frame.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    // A bouncing waveform repaints the same few hundred pixels 30 times a second. Through MIT-SHM,
    // Qt's backing store waits for a server round trip before painting over pixels it shared in the
    // last frame (two more wake-ups a frame); a plain PutImage of them costs less and never waits.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    if (!checkDisplay()) return 1;

    QApplication app(argc, argv);
    qtMessages = qInstallMessageHandler(messages);
    if (WaylandDisplay* wayland = panelWaylandDisplay()) {
        // A compositor that goes away or rejects a request ends Velmora as a lost X display does;
        // leaving the loop stops the adapter on the way out.
        QObject::connect(wayland, &WaylandDisplay::failed, [](const QString& reason) {
            std::fprintf(stderr, "velmora: %s; quitting\n", qPrintable(reason));
            QCoreApplication::exit(1);
        });
        wayland->start();
    }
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

// A control command's key when no instance answers on the bus: the level changes here, in a short
// process of its own. Its entry is looked up by name too.
extern "C" __attribute__((visibility("default"))) int velmora_press_without_instance(const char* key,
                                                                                     int fine) {
    const std::optional<MediaKeyTap::Key> pressed = keyFromName(QString::fromLatin1(key));
    if (!pressed) return 2;
    int argc = 1;
    char name[] = "velmora";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    return pressWithoutInstance(MediaKeyTap::Press{*pressed, fine != 0});
}
