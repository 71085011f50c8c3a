#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace velmora {

// The expanded panel's message when nothing plays: a music note on an accent tile, then
// "Nothing playing" over "Play something in any app".
class Idle {
public:
    static constexpr double padding = 22;
    static constexpr double topPadding = 6;
    static constexpr double spacing = 12;
    static constexpr double tileSize = 26;
    static constexpr double tileRadius = 7;
    static constexpr double textSpacing = 1;

    struct Layout {
        QRectF tile;
        QRectF title;
        QRectF subtitle;
    };

    static Layout layout(QPointF origin, double width);
    static void paint(QPainter& painter, QPointF origin, double width, const QColor& accent);
};

} // namespace velmora
