/*
 * Chooses between Wayland and X11 for the notch panels and holds the Wayland connection they
 * share. choosePanelBackend() decides purely from the PanelSession it is given, whose forced value
 * can come from forcedPanelBackend(). The connection is handed over through
 * setPanelWaylandDisplay(); until then panelWaylandDisplay() returns null.
 */
#include "app/PanelBackend.h"

#include "platform/linux/wayland/WaylandDisplay.h"

#include <cstring>

namespace velmora {

PanelChoice choosePanelBackend(const PanelSession& s) {
    const QString forced = s.forced.trimmed().toLower();
    if (forced == QLatin1String("x11"))
        return {PanelBackend::x11, QStringLiteral("notch panels on X11 (asked for)")};
    // An explicit wish for Wayland never falls back to X11: the result has no backend, and the
    // message gives the reason.
    if (forced == QLatin1String("wayland")) {
        if (!s.waylandDisplay)
            return {std::nullopt,
                    QStringLiteral("Wayland panels were asked for, but no Wayland compositor answers")};
        if (!s.layerShell)
            return {std::nullopt,
                    QStringLiteral("Wayland panels were asked for, but the compositor offers no "
                                   "layer shell (zwlr_layer_shell_v1)")};
        return {PanelBackend::wayland, QStringLiteral("notch panels on Wayland, layer shell (asked for)")};
    }
    QString note;
    // An unknown value is treated like "auto", but the note quotes it as typed, before trimming
    // and lowercasing.
    if (!forced.isEmpty() && forced != QLatin1String("auto"))
        note =
            QStringLiteral(" (unknown panel backend \"%1\" ignored; use wayland, x11 or auto)").arg(s.forced);
    if (s.waylandDisplay && s.layerShell)
        return {PanelBackend::wayland, QStringLiteral("notch panels on Wayland, layer shell") + note};
    if (s.waylandDisplay) {
        if (!s.xDisplay)
            return {std::nullopt, QStringLiteral("the Wayland compositor offers no layer shell "
                                                 "(zwlr_layer_shell_v1) and there is no XWayland (DISPLAY "
                                                 "is not set): no way to show the notch")};
        return {
            PanelBackend::x11,
            QStringLiteral("notch panels on X11 through XWayland (the compositor offers no layer shell)") +
                note};
    }
    // Without an X display either, the X11 start-up says what is missing.
    return {PanelBackend::x11, QStringLiteral("notch panels on X11") + note};
}

QString forcedPanelBackend(int argc, char** argv) {
    // sizeof counts the closing null, so 9 - 1 = 8 characters are compared and skipped:
    // "--panel=x11" gives "x11". The first match wins over the environment, even when its value is
    // empty.
    static constexpr char option[] = "--panel=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], option, sizeof option - 1) == 0)
            return QString::fromLocal8Bit(argv[i] + sizeof option - 1);
    return qEnvironmentVariable("VELMORA_PANEL");
}

namespace {
std::unique_ptr<WaylandDisplay>& panelDisplaySlot() {
    // Never destroyed before the process ends: the panels use it to their last moment.
    static auto* slot = new std::unique_ptr<WaylandDisplay>();
    return *slot;
}
} // namespace

WaylandDisplay* panelWaylandDisplay() {
    return panelDisplaySlot().get();
}

// Replacing a connection destroys the previous one, so pointers already obtained from
// panelWaylandDisplay() would dangle.
void setPanelWaylandDisplay(std::unique_ptr<WaylandDisplay> display) {
    panelDisplaySlot() = std::move(display);
}

} // namespace velmora
