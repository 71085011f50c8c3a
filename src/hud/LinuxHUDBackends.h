#pragma once

#include "hud/SystemHUD.h"

namespace velmora {

// The coordinator's platform on a Linux desktop: key grabs on the X display ($DISPLAY), the sound
// server's sinks (PulseAudio or pipewire-pulse) and the kernel's backlight under /sys with logind
// on the system bus. Call on the main thread once the application object exists.
SystemHUD::Backends linuxHUDBackends(MainQueue& queue);

} // namespace velmora
