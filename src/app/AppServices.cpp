#include "app/AppServices.h"

#include "app/AppLog.h"
#include "app/PanelBackend.h"
#include "hud/LinuxHUDBackends.h"
#include "hud/SystemHUD.h"
#include "notch/LockScreenSpace.h"
#include "notch/NotchController.h"
#include "notch/SerialQueue.h"
#include "nowplaying/NowPlayingService.h"
#include "platform/Haptics.h"
#include "platform/QtMainQueue.h"
#include "platform/ScreenWatcher.h"
#include "platform/linux/desktop/DBusSessionLock.h"
#include "platform/linux/desktop/XdgAppCatalogue.h"
#include "platform/linux/kernel/DeviceTreeNotch.h"
#include "platform/linux/kernel/LinuxCameraDevices.h"
#include "platform/linux/kernel/PosixSpawnLauncher.h"
#include "platform/linux/kernel/ProcCmdlineArguments.h"
#include "platform/linux/media/PipeWireScreenWatcher.h"
#include "platform/linux/wayland/WaylandPanelWindow.h"
#include "platform/linux/wayland/WaylandScreens.h"
#include "platform/linux/x11/QtScreens.h"
#include "platform/linux/x11/X11PanelWindow.h"
#include "platform/linux/x11/X11Pointer.h"
#include "platform/linux/x11/X11StatusItems.h"
#include "platform/linux/x11/X11WorkAreas.h"
#include "prefs/Prefs.h"
#include "prefs/ProgramState.h"
#include "settings/SettingsWindowController.h"
#include "status/StatusMonitor.h"
#include "views/FrameClock.h"
#include "views/NotchView.h"

#include <QCoreApplication>

namespace velmora {
namespace {

NowPlayingService& createMedia(MainQueue& queue, Prefs& prefs) {
    // Like the service, its platform parts live until the process ends. The launcher's thread posts
    // to the main queue, so it stops before the event loop's objects are torn down.
    auto* launcher = new PosixSpawnLauncher();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [launcher] { launcher->shutdown(); });
    return *new NowPlayingService(queue, prefs, ProgramState::shared().runtime, *launcher, *new XdgAppCatalogue(),
                                  BundlePaths::forExecutable(), *new ProcCmdlineArguments());
}

ScreenWatcher* createScreenWatcher() {
    return PipeWireScreenWatcher::createWhenDaemonAppears().release();
}

StatusMonitor& createStatus(MainQueue& queue) {
    // The monitor's platform sources live as long as it does: for the whole run.
    auto* cameras = new LinuxCameraDevices();
    return *new StatusMonitor(queue, *cameras, *createScreenWatcher());
}

NotchController& createNotch(AppServices& services, Screens* screens) {
    // The controller's platform lives as long as it does: for the whole run.
    auto* tray = new X11StatusItems();
    // The tray reports X pixels; the measurement works in points.
    const auto followRatio = [screens, tray] {
        const auto& list = screens->screens();
        tray->setDevicePixelRatio(list.empty() ? 1.0 : list.front().devicePixelRatio);
    };
    followRatio();
    QObject::connect(screens, &Screens::screensChanged, screens, followRatio);
    PanelFactory* panels = nullptr;
    Pointer* pointer = nullptr;
    if (WaylandDisplay* wayland = panelWaylandDisplay()) {
        // Layer-shell panels; the pointer is what the panels' own surfaces saw of it.
        panels = new WaylandPanelFactory(*wayland, [screens](const QString& output) {
            for (const Screen& s : screens->screens())
                if (s.name == output) return notchSize(s).has_value();
            return false;
        });
        pointer = wayland;
    } else {
        panels = new X11PanelFactory();
        pointer = new X11Pointer();
    }
    NotchController::Platform platform{services.queue,
                                       *screens,
                                       *panels,
                                       *new DBusSessionLock(),
                                       []() -> LockScreenSpace& { return LockScreenSpace::shared(); },
                                       *pointer,
                                       *new NoHaptics()};
    auto menuBar =
        std::make_unique<MenuBarSpace>(services.queue, std::unique_ptr<StatusItemSource>(tray),
                                       std::make_unique<ThreadSerialQueue>(MenuBarSpace::queueLabel));
    // One frame clock drives every panel's animations; it runs only while one of them moves.
    auto* clock = new FrameClock(services.queue);
    return *new NotchController(
        services.media, services.status, services.prefs, std::move(platform), std::move(menuBar),
        [clock](NotchModel& model) { return std::make_unique<NotchView>(model, *clock); },
        [&services] { services.showSettings(); });
}

} // namespace

AppServices::AppServices()
    : queue(QtMainQueue::shared()), prefs(Prefs::shared()), media(createMedia(queue, prefs)),
      status(createStatus(queue)) {}

Screens& AppServices::screens() {
    if (!m_screens) {
        if (WaylandDisplay* wayland = panelWaylandDisplay())
            m_screens = new WaylandScreens(*wayland, new X11WorkAreas());
        else // the machine's camera housing, if its panel has one, is read once: it cannot change
            m_screens = new QtScreens(DeviceTreeNotch().housing(), prefs.notchWidth());
    }
    return *m_screens;
}

NotchController& AppServices::notch() {
    if (!m_notch) m_notch = &createNotch(*this, &screens());
    return *m_notch;
}

SystemHUD& AppServices::hud() {
    if (!m_hud) {
        NotchController& controller = notch();
        Screens& displays = screens();
        SystemHUD::Backends backends = linuxHUDBackends(queue, QCoreApplication::applicationFilePath());
        backends.saved = &ProgramState::shared().persistent;
        m_hud = new SystemHUD(
            queue, prefs, std::move(backends),
            [&controller](HUDKind kind, double level, bool muted) { controller.showHUD(kind, level, muted); },
            [&displays]() -> std::optional<quint32> {
                const auto screen = displays.builtInScreen();
                if (!screen) return std::nullopt;
                return displayID(*screen);
            });
    }
    return *m_hud;
}

SettingsWindowController& AppServices::settings() {
    if (!m_settings) {
        SettingsHooks hooks;
        hooks.syncScreens = [this] { notch().syncScreens(); };
        hooks.setCameraMonitoring = [this](bool on) { status.setCameraMonitoring(on); };
        hooks.setScreenMonitoring = [this](bool on) { status.setScreenMonitoring(on); };
        hooks.updateHUD = [this] { hud().update(); };
        hooks.keysNotice = [this] { return hud().keysNotice(); };
        hooks.keysHolder = [this] { return hud().desktopHoldingKeys(); };
        hooks.missingKeys = [this] { return hud().missingKeyNames(); };
        hooks.useVelmoraKeys = [this] { hud().takeOverDesktopKeys(); };
        m_settings = new SettingsWindowController(prefs, queue, std::move(hooks));
    }
    return *m_settings;
}

void AppServices::showSettings(bool firstLaunch) {
    settings().show(firstLaunch);
}

AppServices& AppServices::shared() {
    // Never destroyed: services live until the process ends, whatever order statics die in.
    static AppServices* services = new AppServices();
    return *services;
}

} // namespace velmora
