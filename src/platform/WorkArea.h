#pragma once

#include <QRect>

#include <optional>
#include <vector>

namespace velmora {

// The part of one monitor that the desktop's own panels leave free, in the window system's pixels
// (top-left origin).
//
// `perMonitor`: the work areas a desktop publishes per monitor, in any order (GNOME's
// `_GTK_WORKAREAS_D<n>`); when given, only they count. `desktop`: the one work area of the whole
// desktop (`_NET_WORKAREA` of the current desktop), of which the monitor takes its share. `root`:
// the whole desktop. A value that is empty, negative, reaches beyond where it must lie or leaves
// less than half of the monitor is junk: the monitor is then wholly free.
QRect monitorWorkArea(const QRect& monitor, const std::vector<QRect>& perMonitor,
                      const std::optional<QRect>& desktop, const QRect& root);

} // namespace velmora
