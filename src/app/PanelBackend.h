#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class WaylandDisplay;

// Which window system carries the notch panels, decided once at start-up.
enum class PanelBackend { x11, wayland };

// What the session offers, and what the user asked for ("wayland", "x11", "auto" or nothing).
struct PanelSession {
    QString forced;
    bool waylandDisplay = false; // a compositor answered on WAYLAND_DISPLAY
    bool layerShell = false;     // and it offers zwlr_layer_shell_v1
    bool xDisplay = false;       // DISPLAY is set (an X server or XWayland)
};

struct PanelChoice {
    std::optional<PanelBackend> backend; // none: Velmora cannot show its panels
    QString message;                     // the one line for standard error
};

// Native panels where the compositor offers layer-shell; the X11 panel on X11 and, through
// XWayland, on a compositor without it (GNOME); a forced backend where it can work. X11 is chosen
// also without an X display, whose absence the X11 start-up reports.
PanelChoice choosePanelBackend(const PanelSession& session);

// The forced backend: a `--panel=NAME` argument, else VELMORA_PANEL.
QString forcedPanelBackend(int argc, char** argv);

// The compositor connection of the native panels, while they are in use (set once in main).
WaylandDisplay* panelWaylandDisplay();
void setPanelWaylandDisplay(std::unique_ptr<WaylandDisplay> display);

} // namespace velmora
