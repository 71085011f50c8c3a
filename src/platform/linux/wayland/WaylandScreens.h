#pragma once

#include "platform/Screens.h"

namespace velmora {

class WaylandDisplay;
class X11WorkAreas;

// The compositor's outputs as screens, in the compositor's order: the first output is the main
// screen, since Wayland has no primary output. Global coordinates are the compositor's logical
// ones. Outputs of no usable size are left out, so they get no panel. A desktop's panels that are
// no layer surfaces (KDE Plasma's) are known only from the work area the compositor publishes to
// XWayland; `workAreas` (none without XWayland) follows it, so such a panel that comes, moves or
// goes moves the notch. XWayland's pixels are taken as the compositor's logical ones.
class WaylandScreens final : public Screens {
    Q_OBJECT
public:
    WaylandScreens(WaylandDisplay& display, X11WorkAreas* workAreas, QObject* parent = nullptr);

    const std::vector<Screen>& screens() const override { return m_screens; }
    std::optional<Screen> mainScreen() const override;

private:
    void refresh();

    WaylandDisplay& m_display;
    X11WorkAreas* m_workAreas;
    std::vector<Screen> m_screens;
};

} // namespace velmora
