#pragma once

#include <QFont>
#include <QString>

class QFontMetricsF;
class QPainter;
class QPointF;

namespace velmora::text {

// The desktop's sans-serif face (fontconfig's choice) at `size` view points and the given weight.
// View points are the painter's logical pixels, so text keeps its size on any device.
QFont systemFont(double size, QFont::Weight weight = QFont::Normal);

// The advance every digit gets when digits are monospaced: the widest digit's.
double digitAdvance(const QFont& font);
// The width of `text` with monospaced digits (other characters keep their own advance).
double monospacedWidth(const QFont& font, const QString& text);
// Draws `text` from `baselineLeft`, each digit centred in the fixed digit advance.
void drawMonospaced(QPainter& painter, QPointF baselineLeft, const QFont& font, const QString& text);

// `text` as one line at most `width` wide: cut with an ellipsis when it does not fit, never with a
// space left before the ellipsis.
QString elideRight(const QFontMetricsF& metrics, const QString& text, double width);

} // namespace velmora::text
