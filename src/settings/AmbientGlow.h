#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace velmora {

// The accent's soft light behind the form: a radial gradient from the accent at 16 % to clear,
// centred on the top edge 85 % of the way to the right, reaching 0.75 of the width. Painted by the
// window under everything, so it takes no clicks and is no accessible element.
struct AmbientGlow {
    static void paint(QPainter& painter, const QRectF& area, const QColor& accent);
};

} // namespace velmora
