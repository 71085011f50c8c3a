#pragma once

#include "hud/SystemHUD.h"

namespace velmora {

// The coordinator's platform on a Linux desktop: key grabs on the X display ($DISPLAY) or, in a
// Wayland session, the desktop portal's global shortcuts, or on GNOME its own shortcuts running
// `program`; the sound server's sinks (PulseAudio or pipewire-pulse) and the kernel's backlight
// under /sys with logind on the system bus. Call on the main thread once the application object
// exists.
SystemHUD::Backends linuxHUDBackends(MainQueue& queue, const QString& program);

// XDG_SESSION_TYPE is "wayland" or WAYLAND_DISPLAY is set.
bool isWaylandSession();
// XDG_CURRENT_DESKTOP names GNOME.
bool isGnomeSession();
// The media keys as global shortcuts of the desktop portal, on the session bus.
std::unique_ptr<MediaKeySource> portalMediaKeys();

} // namespace velmora
