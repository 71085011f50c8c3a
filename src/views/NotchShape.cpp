/*
 * Builds the notch outline for a rectangle and tests whether an area lies wholly inside it, both
 * using the same clamped bottom radius so that test and drawing agree.
 */
#include "views/NotchShape.h"

#include <algorithm>

namespace velmora {

double NotchShape::effectiveBottomRadius(const QRectF& rect) const {
    const double tr = topRadius;
    // A rectangle narrower than its ears would give a negative radius; a zero one draws square corners.
    return std::max(0.0, std::min((rect.width() - 2 * tr) * 0.5, std::min(rect.height() - tr, bottomRadius)));
}

bool NotchShape::covers(const QRectF& rect, const QRectF& area) const {
    const double tr = topRadius;
    const double br = effectiveBottomRadius(rect);
    // QRectF::contains normalises negative widths, so a body with crossed sides could otherwise
    // seem to cover something.
    if (rect.width() <= 2 * tr || area.isEmpty()) return false;
    // With radii 7 and 10, a 200 by 32 rectangle at the origin gives x 7 to 193 down to y 22, and
    // x 17 to 183 at full height.
    const QRectF aboveCorners(rect.left() + tr, rect.top(), rect.width() - 2 * tr, rect.height() - br);
    const QRectF besideCorners(rect.left() + tr + br, rect.top(), rect.width() - 2 * (tr + br),
                               rect.height());
    return aboveCorners.contains(area) || besideCorners.contains(area);
}

QPainterPath NotchShape::path(const QRectF& rect) const {
    const double tr = topRadius;
    const double br = effectiveBottomRadius(rect);
    const double minX = rect.left(), minY = rect.top(), maxX = rect.right(), maxY = rect.bottom();
    QPainterPath p;
    p.moveTo(minX, minY);
    // The control point sits on the body's side, so the ear leaves the top edge flat and joins the
    // side vertically.
    p.quadTo(minX + tr, minY, minX + tr, minY + tr);
    p.lineTo(minX + tr, maxY - br);
    p.quadTo(minX + tr, maxY, minX + tr + br, maxY);
    p.lineTo(maxX - tr - br, maxY);
    p.quadTo(maxX - tr, maxY, maxX - tr, maxY - br);
    p.lineTo(maxX - tr, minY + tr);
    p.quadTo(maxX - tr, minY, maxX, minY);
    p.closeSubpath();
    return p;
}

} // namespace velmora
