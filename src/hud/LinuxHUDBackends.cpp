#include "hud/LinuxHUDBackends.h"

#include "hud/GnomeKeys.h"
#include "hud/KdeKeys.h"
#include "hud/KeyNames.h"
#include "hud/XfceKeys.h"
#include "platform/linux/desktop/GioSettings.h"
#include "platform/linux/desktop/KGlobalAccelBus.h"
#include "platform/linux/desktop/PortalMediaKeys.h"
#include "platform/linux/desktop/XfconfBus.h"
#include "platform/linux/kernel/SysfsBacklight.h"
#include "platform/linux/media/PulseAudioHardware.h"
#include "platform/linux/x11/X11MediaKeys.h"

namespace velmora {

bool isWaylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

std::unique_ptr<MediaKeySource> portalMediaKeys() {
    std::vector<PortalMediaKeys::Shortcut> shortcuts;
    for (const KeyName& key : keyNames)
        shortcuts.push_back({QString::fromLatin1(key.name), QString::fromLatin1(key.description),
                             QString::fromLatin1(key.xkbTrigger), key.auxCode});
    return std::make_unique<PortalMediaKeys>(QDBusConnection::sessionBus(), std::move(shortcuts));
}

namespace {

bool isDesktop(const char* name) {
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    return desktops.contains(QLatin1String(name), Qt::CaseInsensitive);
}

// Plasma's and Xfce's handlers, where the session is theirs. Their bus clients live as long as the
// process, like the coordinator that uses them.
std::function<std::unique_ptr<DesktopKeys>(KeyValueStore&)> desktopHandler() {
    if (isDesktop("KDE"))
        return [](KeyValueStore& saved) -> std::unique_ptr<DesktopKeys> {
            static auto* accel = new KGlobalAccelBus(QDBusConnection::sessionBus());
            return std::make_unique<KdeKeys>(*accel, saved);
        };
    if (isDesktop("XFCE"))
        return [](KeyValueStore& saved) -> std::unique_ptr<DesktopKeys> {
            static auto* xfconf = new XfconfBus(QDBusConnection::sessionBus());
            return std::make_unique<XfceKeys>(*xfconf, saved);
        };
    return nullptr;
}

} // namespace

bool isGnomeSession() {
    return isDesktop("GNOME");
}

SystemHUD::Backends linuxHUDBackends(MainQueue& queue, const QString& program) {
    SystemHUD::Backends backends;
    // GIO's settings hold no state of their own: one for the whole run.
    static GioSettings gnome;
    if (isGnomeSession() &&
        gnome.hasKey(QLatin1String(GnomeKeys::schema), QStringLiteral("custom-keybindings"))) {
        // GNOME's daemon takes the keys in both of its sessions; they move to us by its shortcuts.
        backends.keys = std::make_unique<X11MediaKeys>();
        backends.route = SystemHUD::KeyRoute::gnome;
        backends.desktopKeys = [program](KeyValueStore& saved) -> std::unique_ptr<DesktopKeys> {
            return std::make_unique<GnomeKeys>(gnome, saved, program);
        };
    } else if (isWaylandSession()) {
        // X grabs in a Wayland session succeed on XWayland and never see a key: take none there.
        backends.keys = portalMediaKeys();
        backends.route = SystemHUD::KeyRoute::portal;
        backends.desktopKeys = desktopHandler();
    } else {
        backends.keys = std::make_unique<X11MediaKeys>();
        backends.desktopKeys = desktopHandler();
    }
    backends.audio = std::make_unique<PulseAudioHardware>(queue);
    backends.brightness =
        std::make_unique<SysfsBacklight>(QStringLiteral("/sys"), QDBusConnection::systemBus());
    return backends;
}

} // namespace velmora
