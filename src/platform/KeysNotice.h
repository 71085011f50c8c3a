#pragma once

namespace velmora {

// What the settings tell the user about the volume and brightness keys.
enum class KeysNotice {
    none,          // the keys reach Velmora, or replacing the level display is off
    heldElsewhere, // another program holds them (X11): "Retry"
    bindCommands,  // a Wayland desktop without global shortcuts: bind them to the control commands
    desktopHolds,  // GNOME binds them itself: "Use Velmora" moves them
};

} // namespace velmora
