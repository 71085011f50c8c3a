#include "platform/linux/wayland/WaylandScreens.h"

#include "platform/linux/wayland/WaylandDisplay.h"

namespace velmora {

WaylandScreens::WaylandScreens(WaylandDisplay& display, QObject* parent)
    : Screens(parent), m_display(display) {
    connect(&m_display, &WaylandDisplay::outputsChanged, this, &WaylandScreens::refresh);
    refresh();
}

std::optional<Screen> WaylandScreens::mainScreen() const {
    if (m_screens.empty()) return std::nullopt;
    return m_screens.front();
}

void WaylandScreens::refresh() {
    std::vector<const WaylandOutput*> outputs;
    for (const WaylandOutput* o : m_display.outputs())
        if (isUsableFrame(QRectF(o->geometry))) outputs.push_back(o);
    // Bottom-left-origin points about the first output's height, as every backend does.
    const double reference = outputs.empty() ? 0.0 : outputs.front()->geometry.height();
    std::vector<Screen> screens;
    for (const WaylandOutput* o : outputs) {
        Screen s;
        s.name = o->name;
        s.id = stableDisplayID(s.name, QString());
        s.builtIn = isBuiltInConnector(s.name);
        const QRect& g = o->geometry;
        s.frame = QRectF(g.x(), reference - (double(g.y()) + g.height()), g.width(), g.height());
        // Layer-shell places the panel below any bar by itself; the bars' room is not told.
        s.visibleFrame = s.frame;
        s.devicePixelRatio = std::max(1, o->scale);
        screens.push_back(s);
    }
    if (screens == m_screens) return;
    m_screens = std::move(screens);
    emit screensChanged();
}

} // namespace velmora
