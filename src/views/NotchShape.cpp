#include "views/NotchShape.h"

#include <algorithm>

namespace velmora {

double NotchShape::effectiveBottomRadius(const QRectF& rect) const {
    const double tr = topRadius;
    // A rectangle narrower than its ears would give a negative radius; a zero one draws square corners.
    return std::max(0.0, std::min((rect.width() - 2 * tr) * 0.5, std::min(rect.height() - tr, bottomRadius)));
}

QPainterPath NotchShape::path(const QRectF& rect) const {
    const double tr = topRadius;
    const double br = effectiveBottomRadius(rect);
    const double minX = rect.left(), minY = rect.top(), maxX = rect.right(), maxY = rect.bottom();
    QPainterPath p;
    p.moveTo(minX, minY);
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
