#include "app/AppDelegate.h"

#include "app/AppLog.h"
#include "app/AppServices.h"
#include "app/Prefs.h"
#include "nowplaying/NowPlayingService.h"
#include "platform/linux/SignalFdWatcher.h"
#include "status/StatusMonitor.h"

#include <QCoreApplication>

#include <csignal>

namespace velmora {

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    // 1. The services that exist from the start: preferences first.
    AppServices& services = AppServices::shared();

    // 2. The now-playing adapter.
    services.media.start();

    // 3. Activity status, as the preferences ask.
    services.status.setCameraMonitoring(services.prefs.cameraStatus());
    services.status.setScreenMonitoring(services.prefs.screenStatus());

    // 4.–6. Each service adds its own step here as it arrives: the notch controller, the HUD
    // coordinator and the first-launch settings window.

    // 7. Termination signals. SIGTERM and SIGINT are blocked since the first line of main, so a
    // signal that arrived during start-up is pending and read right away.
    m_terminationSource = std::make_unique<SignalFdWatcher>(
        std::initializer_list<int>{SIGTERM, SIGINT}, [this](int signo) { handleTerminationSignal(signo); });
    qCDebug(lcApp) << "launched";
}

bool AppDelegate::applicationShouldHandleReopen() {
    qCDebug(lcApp) << "reopen";
    return false;
}

void AppDelegate::applicationWillTerminate() {
    if (m_terminatingBySignal) return;
    qCDebug(lcApp) << "terminating";
    AppServices::shared().media.stop();
}

void AppDelegate::handleTerminationSignal(int signo) {
    qCDebug(lcApp) << "signal" << signo;
    m_terminatingBySignal = true;
    AppServices::shared().media.stop();
    // Leave through the event loop so that Qt tears down cleanly; the exit status is 0.
    QCoreApplication::exit(0);
}

} // namespace velmora
