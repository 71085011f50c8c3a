#include "platform/linux/wayland/WaylandScreens.h"

#include "platform/linux/wayland/WaylandDisplay.h"
#include "platform/linux/x11/X11WorkAreas.h"

namespace velmora {

WaylandScreens::WaylandScreens(WaylandDisplay& display, X11WorkAreas* workAreas, QObject* parent)
    : Screens(parent), m_display(display), m_workAreas(workAreas) {
    connect(&m_display, &WaylandDisplay::outputsChanged, this, &WaylandScreens::refresh);
    if (m_workAreas) connect(m_workAreas, &X11WorkAreas::changed, this, &WaylandScreens::refresh);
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
        // Layer-shell places the panel below the compositor's own bars by itself; other panels
        // are known only from the work area, when there is one.
        const QRect area = m_workAreas && m_workAreas->isAvailable() ? m_workAreas->workArea(g) : g;
        s.visibleFrame =
            QRectF(area.x(), reference - (double(area.y()) + area.height()), area.width(), area.height());
        s.devicePixelRatio = std::max(1, o->scale);
        screens.push_back(s);
    }
    if (screens == m_screens) return;
    m_screens = std::move(screens);
    emit screensChanged();
}

} // namespace velmora
