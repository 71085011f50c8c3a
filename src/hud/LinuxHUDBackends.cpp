#include "hud/LinuxHUDBackends.h"

#include "hud/KeyNames.h"
#include "platform/linux/desktop/GioSettings.h"
#include "platform/linux/desktop/PortalMediaKeys.h"
#include "platform/linux/media/PulseAudioHardware.h"
#include "platform/linux/kernel/SysfsBacklight.h"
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

bool isGnomeSession() {
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    return desktops.contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
}

SystemHUD::Backends linuxHUDBackends(MainQueue& queue, const QString& program) {
    SystemHUD::Backends backends;
    auto gnome = std::make_unique<GioSettings>();
    if (isGnomeSession() &&
        gnome->hasKey(QLatin1String(GnomeKeys::schema), QStringLiteral("custom-keybindings"))) {
        // GNOME's daemon takes the keys in both of its sessions; they move to us by its shortcuts.
        backends.keys = std::make_unique<X11MediaKeys>();
        backends.route = SystemHUD::KeyRoute::gnome;
        backends.gnomeSettings = std::move(gnome);
        backends.program = program;
    } else if (isWaylandSession()) {
        // X grabs in a Wayland session succeed on XWayland and never see a key: take none there.
        backends.keys = portalMediaKeys();
        backends.route = SystemHUD::KeyRoute::portal;
    } else {
        backends.keys = std::make_unique<X11MediaKeys>();
    }
    backends.audio = std::make_unique<PulseAudioHardware>(queue);
    backends.brightness =
        std::make_unique<SysfsBacklight>(QStringLiteral("/sys"), QDBusConnection::systemBus());
    return backends;
}

} // namespace velmora
