#pragma once

namespace velmora {

// What the settings tell the user about the volume and brightness keys.
enum class KeysNotice {
    none,                 // the keys reach Velmora, or replacing the level display is off
    heldElsewhere,        // another program holds them (X11): "Retry"
    partlyHeld,           // another program holds some of them (X11), named in the row: "Retry"
    awaitingConfirmation, // the portal's shortcuts wait for the user to confirm them in the desktop's
                          // settings
    bindCommands,         // a Wayland desktop without global shortcuts: bind them to the control commands
    desktopHolds,         // GNOME binds them itself: "Use Velmora" moves them
};

} // namespace velmora
