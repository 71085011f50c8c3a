#include "hud/LinuxHUDBackends.h"

#include "platform/linux/PulseAudioHardware.h"
#include "platform/linux/SysfsBacklight.h"
#include "platform/linux/X11MediaKeys.h"

namespace velmora {

SystemHUD::Backends linuxHUDBackends(MainQueue& queue) {
    SystemHUD::Backends backends;
    backends.keys = std::make_unique<X11MediaKeys>();
    backends.audio = std::make_unique<PulseAudioHardware>(queue);
    backends.brightness =
        std::make_unique<SysfsBacklight>(QStringLiteral("/sys"), QDBusConnection::systemBus());
    return backends;
}

} // namespace velmora
