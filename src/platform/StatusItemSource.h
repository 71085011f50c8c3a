#pragma once

#include <QRectF>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace velmora {

// Where the status items of the desktop's panel come from. The menu-bar measurement asks it from
// its own serial queue, never from the main thread: every call may wait on another process and
// must give up after a short timeout instead of blocking.
class StatusItemSource {
public:
    virtual ~StatusItemSource() = default;

    // Whether status items can be read at all; when not, no room can be measured.
    virtual bool isTrusted() = 0;
    // Every candidate owner of status items other than this process, in the platform's order.
    // Listing them may be expensive: callers cache what they learn.
    virtual std::vector<qint32> applications() = 0;
    // Whether the owner currently shows a status-item area.
    virtual bool hasStatusItems(qint32 owner) = 0;
    // The frames of the owner's shown status items, in global coordinates with the origin at the
    // top-left of the primary screen and y growing downwards; none when the owner has no
    // status-item area now or did not answer in time.
    virtual std::optional<std::vector<QRectF>> statusItems(qint32 owner) = 0;
};

} // namespace velmora
