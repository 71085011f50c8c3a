/*
 * Both gradient stops keep the accent's red, green and blue, so the glow fades by alpha alone;
 * nothing is remembered between calls.
 */
#include "settings/AmbientGlow.h"

#include <QPainter>
#include <QRadialGradient>

namespace velmora {

void AmbientGlow::paint(QPainter& painter, const QRectF& area, const QColor& accent) {
    const QPointF centre(area.left() + 0.85 * area.width(), area.top());
    QRadialGradient gradient(centre, 0.75 * area.width());
    QColor inner = accent;
    inner.setAlphaF(0.16f);
    QColor outer = accent;
    outer.setAlphaF(0);
    gradient.setColorAt(0, inner);
    gradient.setColorAt(1, outer);
    painter.fillRect(area, gradient);
}

} // namespace velmora
