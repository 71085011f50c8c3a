/*
 * Lays out and paints one row: a tinted tile with a symbol and two lines of text beside it. paint
 * takes its rectangles from layout for the same origin and width, so measuring and drawing agree
 * as long as both use the same two fonts. Nothing is kept between calls.
 */
#include "views/Idle.h"

#include "views/Symbols.h"
#include "views/Text.h"
#include "views/ViewColors.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

const QString titleText = QStringLiteral("Nothing playing");
const QString subtitleText = QStringLiteral("Play something in any app");

QFont titleFont() {
    return text::systemFont(13, QFont::DemiBold);
}
QFont subtitleFont() {
    return text::systemFont(11, QFont::Normal);
}

} // namespace

Idle::Layout Idle::layout(QPointF origin, double width) {
    const QFontMetricsF title(titleFont()), subtitle(subtitleFont());
    const double textHeight = title.height() + textSpacing + subtitle.height();
    // The taller of tile and text sets the row's height, and both are centred on midY.
    const double rowHeight = std::max(tileSize, textHeight);
    const double midY = origin.y() + topPadding + rowHeight / 2;
    const double left = origin.x() + padding;
    Layout l;
    l.tile = {left, midY - tileSize / 2, tileSize, tileSize};
    const double textLeft = l.tile.right() + spacing;
    // Held at 0 in a narrow panel. From origin 0 with a width of 300, the text starts at 22 + 26 +
    // 12 = 60 and gets 300 - 22 - 60 = 218.
    const double textWidth = std::max(0.0, origin.x() + width - padding - textLeft);
    l.title = {textLeft, midY - textHeight / 2, textWidth, title.height()};
    l.subtitle = {textLeft, l.title.bottom() + textSpacing, textWidth, subtitle.height()};
    return l;
}

void Idle::paint(QPainter& painter, QPointF origin, double width, const QColor& accent) {
    const Layout l = layout(origin, width);
    painter.save();
    painter.setPen(Qt::NoPen);
    QColor tile = accent;
    // Replaces the accent's own alpha, so the tile is equally faint for any accent.
    tile.setAlphaF(0.16f);
    painter.setBrush(tile);
    painter.drawRoundedRect(l.tile, tileRadius, tileRadius);

    const double dpr = painter.device()->devicePixelRatioF();
    const QImage note = symbols::image("music.note", 13, accent, dpr);
    // Without a symbol image the tile stays empty and the text is still drawn.
    if (!note.isNull()) {
        const QSizeF s = note.deviceIndependentSize();
        const QPointF c = l.tile.center();
        // Whole device pixels keep the symbol sharp.
        painter.drawImage(QPointF(std::round((c.x() - s.width() / 2) * dpr) / dpr,
                                  std::round((c.y() - s.height() / 2) * dpr) / dpr),
                          note);
    }

    const QFont tf = titleFont(), sf = subtitleFont();
    painter.setFont(tf);
    painter.setPen(Qt::white);
    const QFontMetricsF tm(tf), sm(sf);
    // drawText places the baseline, so the ascent is added to the rectangle's top.
    painter.drawText(QPointF(l.title.left(), l.title.top() + tm.ascent()),
                     text::elideRight(tm, titleText, l.title.width()));
    painter.setFont(sf);
    painter.setPen(colors::secondaryText());
    painter.drawText(QPointF(l.subtitle.left(), l.subtitle.top() + sm.ascent()),
                     text::elideRight(sm, subtitleText, l.subtitle.width()));
    painter.restore();
}

} // namespace velmora
