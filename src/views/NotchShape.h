#pragma once

#include <QPainterPath>
#include <QRectF>

namespace velmora {

// The notch outline: a body inset by the top radius on both sides, whose concave top ears flare
// out to meet the screen's top edge, and whose bottom corners are rounded. Both radii are plain
// values so that an animation can interpolate them as one pair and ask for each frame's outline.
struct NotchShape {
    double topRadius = 7;
    double bottomRadius = 10;

    // The bottom radius actually drawn in `rect`: never more than half the body's width nor more
    // than the body's height below the ears.
    double effectiveBottomRadius(const QRectF& rect) const;
    // The closed outline filling `rect`.
    QPainterPath path(const QRectF& rect) const;
    // Whether the outline filling `rect` covers all of `area`, judged by the body's two inner
    // rectangles (beside the bottom corners, and above them): never true where the outline leaves
    // a pixel uncovered, so a frame may fill `area` as a plain rectangle instead of the path.
    bool covers(const QRectF& rect, const QRectF& area) const;
};

} // namespace velmora
