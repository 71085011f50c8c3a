#pragma once

#include "platform/Screens.h"

namespace velmora {

class WaylandDisplay;

// The compositor's outputs as screens, in the compositor's order: the first output is the main
// screen, since Wayland has no primary output. Global coordinates are the compositor's logical
// ones. Outputs of no usable size are left out, so they get no panel.
class WaylandScreens final : public Screens {
    Q_OBJECT
public:
    explicit WaylandScreens(WaylandDisplay& display, QObject* parent = nullptr);

    const std::vector<Screen>& screens() const override { return m_screens; }
    std::optional<Screen> mainScreen() const override;

private:
    void refresh();

    WaylandDisplay& m_display;
    std::vector<Screen> m_screens;
};

} // namespace velmora
