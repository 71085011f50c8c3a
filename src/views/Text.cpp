#include "views/Text.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora::text {

QFont systemFont(double size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    // Pixel sizes are whole numbers; the sizes we use are too.
    font.setPixelSize(std::max(1, int(std::lround(std::isfinite(size) ? size : 1.0))));
    font.setWeight(weight);
    return font;
}

double digitAdvance(const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (char c = '0'; c <= '9'; ++c)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(c)));
    return widest;
}

double monospacedWidth(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    const double digit = digitAdvance(font);
    double width = 0;
    for (QChar c : text)
        width += c.isDigit() ? digit : metrics.horizontalAdvance(c);
    return width;
}

void drawMonospaced(QPainter& painter, QPointF baselineLeft, const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    const double digit = digitAdvance(font);
    painter.setFont(font);
    double x = baselineLeft.x();
    for (QChar c : text) {
        const double own = metrics.horizontalAdvance(c);
        const double advance = c.isDigit() ? digit : own;
        painter.drawText(QPointF(x + (advance - own) / 2, baselineLeft.y()), QString(c));
        x += advance;
    }
}

QString elideRight(const QFontMetricsF& metrics, const QString& text, double width) {
    const QString cut = metrics.elidedText(text, Qt::ElideRight, width);
    if (cut == text || cut.isEmpty()) return cut;
    // Qt cuts at any character, so a cut that ends a word leaves its space before the ellipsis;
    // and it measures in rounded advances, so the cut may overhang by a fraction of a point.
    const QChar ellipsis = cut.back();
    QString body = cut.chopped(1);
    const auto trim = [&body] {
        while (!body.isEmpty() && body.back().isSpace())
            body.chop(1);
    };
    trim();
    while (!body.isEmpty() && metrics.horizontalAdvance(body + ellipsis) > width) {
        body.chop(1);
        trim();
    }
    return body + ellipsis;
}

} // namespace velmora::text
