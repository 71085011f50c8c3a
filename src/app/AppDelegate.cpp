#include "app/AppDelegate.h"

#include "app/AppLog.h"
#include "app/AppServices.h"
#include "hud/SystemHUD.h"
#include "notch/NotchController.h"
#include "nowplaying/NowPlayingService.h"
#include "platform/linux/kernel/SignalFdWatcher.h"
#include "prefs/Prefs.h"
#include "settings/SettingsWindowController.h"
#include "status/StatusMonitor.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace velmora {
namespace {

std::atomic<bool> endingNormally{false};

// Qt ends the process with exit(1) when its connection to the display server breaks. Say why,
// and take the adapter down with us so that no child outlives the program.
void leaveWithoutDisplay() {
    if (endingNormally.load()) return;
    std::fputs("velmora: the connection to the display server was lost; quitting\n", stderr);
    AppServices::shared().media.stop();
}

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    // 1. The services that exist from the start: preferences first.
    AppServices& services = AppServices::shared();

    // 2. The notch panels on the chosen screens, first: they show at once, and what they will show
    // (the adapter's first track, the activity status) arrives after them anyway.
    services.notch().start();

    // 3. The now-playing adapter, which must not outlive an exit that Qt forces on us.
    std::atexit(leaveWithoutDisplay);
    services.media.start();

    // 4. Activity status, as the preferences ask.
    services.status.setCameraMonitoring(services.prefs.cameraStatus());
    services.status.setScreenMonitoring(services.prefs.screenStatus());

    // 5. The volume and brightness keys.
    services.hud().start();

    // 6. The settings window, on the very first launch only.
    showSettingsOnFirstLaunch(services.prefs, [&services] { services.showSettings(true); });

    // 7. Termination signals. SIGTERM and SIGINT are blocked since the first line of main, so a
    // signal that arrived during start-up is pending and read right away.
    m_terminationSource = std::make_unique<SignalFdWatcher>(
        std::initializer_list<int>{SIGTERM, SIGINT}, [this](int signo) { handleTerminationSignal(signo); });
    m_launched = true;
    qCDebug(lcApp) << "launched";
}

bool AppDelegate::applicationShouldHandleReopen() {
    qCDebug(lcApp) << "reopen";
    AppServices::shared().showSettings();
    return false;
}

bool AppDelegate::handleControl(const MediaKeyTap::Press& press) {
    if (!m_launched) return false;
    return AppServices::shared().hud().handlePress(press);
}

void AppDelegate::applicationWillTerminate() {
    endingNormally.store(true);
    // Quit and SIGTERM alike: keys that are Velmora's own grabs would go dead with it.
    if (m_launched) AppServices::shared().hud().lendKeysBack();
    if (m_terminatingBySignal) return;
    qCDebug(lcApp) << "terminating";
    AppServices::shared().media.stop();
}

void AppDelegate::handleTerminationSignal(int signo) {
    qCDebug(lcApp) << "signal" << signo;
    m_terminatingBySignal = true;
    endingNormally.store(true);
    AppServices::shared().media.stop();
    // Leave through the event loop so that Qt tears down cleanly; the exit status is 0.
    QCoreApplication::exit(0);
}

} // namespace velmora
