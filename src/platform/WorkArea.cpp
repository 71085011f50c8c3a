#include "platform/WorkArea.h"

namespace velmora {
namespace {

bool liesWithin(const QRect& r, const QRect& bounds) {
    return r.width() > 0 && r.height() > 0 && r.x() >= 0 && r.y() >= 0 && bounds.contains(r);
}

// A top panel or a dock takes a strip of a monitor, never most of it.
bool leavesMostOf(const QRect& area, const QRect& monitor) {
    return area.width() * 2 >= monitor.width() && area.height() * 2 >= monitor.height();
}

} // namespace

QRect monitorWorkArea(const QRect& monitor, const std::vector<QRect>& perMonitor,
                      const std::optional<QRect>& desktop, const QRect& root) {
    if (monitor.isEmpty()) return monitor;
    QRect area = monitor;
    if (!perMonitor.empty()) {
        for (const QRect& r : perMonitor)
            if (liesWithin(r, monitor)) {
                area = r;
                break;
            }
    } else if (desktop && liesWithin(*desktop, root)) {
        area = monitor & *desktop;
    }
    return leavesMostOf(area, monitor) ? area : monitor;
}

} // namespace velmora
