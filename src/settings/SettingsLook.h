#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QPainter;
class QRectF;

namespace velmora::look {

// The window's text and surface colours: a dark grouped form on black.
inline const QColor label{255, 255, 255, 224};
inline const QColor secondaryLabel{235, 235, 245, 153};
inline const QColor tertiaryLabel{235, 235, 245, 82};
inline const QColor groupFill{255, 255, 255, 15};
inline const QColor groupBorder{255, 255, 255, 18};
inline const QColor separator{255, 255, 255, 22};
inline const QColor controlFill{255, 255, 255, 26};
inline const QColor controlFillHover{255, 255, 255, 38};
// The warning row's colour.
inline const QColor orange = QColor::fromRgbF(1.0f, 0.62f, 0.25f);

inline constexpr int rowHeight = 34;
inline constexpr int rowPadding = 12;
inline constexpr int groupRadius = 10;

QFont bodyFont();
QFont captionFont();
QFont sectionTitleFont();

// The dark palette of the window with `tint` as its highlight.
QPalette palette(const QColor& tint);

// A keyboard focus ring around `shape` (a rounded rectangle of the given radius).
void paintFocusRing(QPainter& painter, const QRectF& shape, double radius, const QColor& tint);

} // namespace velmora::look
