/*
 * Draws small animated indicators: symbols, dots, level bars, artwork tiles and rolling numbers.
 * Setters record a new value and start a transition at the given time; paint then evaluates that
 * transition for its own time, so both need times from the same clock. The first level, artwork
 * and text appear without a transition. Halos go through paintGlow and are drawn before the shape
 * they surround.
 */
#include "views/Indicators.h"
#include "views/Style.h"

#include "prefs/Prefs.h"
#include "views/Glow.h"
#include "views/Symbols.h"
#include "views/Text.h"
#include "views/WingRow.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velmora {

// WingSymbol

void WingSymbol::set(const QString& name, const QColor& color, double now, double variableValue) {
    // Stored before the early return, so a new variable value shows at the next paint without a
    // transition.
    m_variable = variableValue;
    if (name == m_name && color == m_color) return;
    // Before the first paint there is no rectangle to leave from, so the new symbol simply
    // appears.
    if (!m_name.isEmpty() && !m_lastRect.isEmpty()) {
        const QImage old = symbols::image(m_name, m_pointSize, m_color, m_lastDpr, m_variable);
        m_replace.start(old, m_lastRect, now, ReplaceTransition::symbolReplace());
    }
    m_name = name;
    m_color = color;
}

QSizeF WingSymbol::size(double dpr) const {
    return symbols::size(m_name, m_pointSize, dpr);
}

void WingSymbol::paint(QPainter& painter, QPointF topLeft, bool glow, double now) {
    const double dpr = devicePixelRatioOf(painter);
    const QImage img = symbols::image(m_name, m_pointSize, m_color, dpr, m_variable);
    if (img.isNull()) return;
    const QRectF rect = snapped(QRectF(topLeft, QSizeF(img.size()) / dpr), dpr);
    // Remembered for set, which needs to know where and at what ratio the old symbol was drawn.
    m_lastRect = rect;
    m_lastDpr = dpr;
    m_replace.paintLeaving(painter, now);
    m_replace.beginEntering(painter, rect.center(), now);
    const Shadow shadow = GlowModifier{m_color, glowRadius}.shadow(glow);
    paintGlow(painter, img, rect.topLeft(), shadow);
    painter.drawImage(rect.topLeft(), img);
    // No save is called here, so this depends on beginEntering having saved the painter's state.
    painter.restore();
}

// StatusDot

QRectF StatusDot::layout(const QRectF& frame) {
    return QRectF(frame.center() - QPointF(diameter / 2, diameter / 2), QSizeF(diameter, diameter));
}

void StatusDot::paint(QPainter& painter, const QRectF& dot, const QColor& color, bool glow) {
    paintGlow(painter, dot, diameter / 2, GlowModifier{color, glowRadius}.shadow(glow));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(dot);
    painter.restore();
}

// LevelBar

LevelBar::Layout LevelBar::layout(const QRectF& rect, double level) {
    // setLevel doesn't clamp, so values past either end are held inside the track here: 0.25 of a
    // bar 200 wide fills 50, and 1.2 fills 200.
    const double width = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) * rect.width() : 0.0;
    return {rect, QRectF(rect.topLeft(), QSizeF(width, rect.height()))};
}

void LevelBar::setLevel(double level, double now) {
    if (!std::isfinite(level)) level = 0;
    if (!m_set) {
        m_set = true;
        m_level.jumpTo(level);
        return;
    }
    m_level.setTarget(level, now);
}

void LevelBar::paint(QPainter& painter, const QRectF& rect, const Prefs& prefs, double now) const {
    const Layout l = layout(rect, level(now));
    const double r = rect.height() / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.16f));
    painter.drawRoundedRect(l.track, r, r);
    if (l.fill.width() > 0) {
        const QColor accent = color(prefs.accent());
        // A fill narrower than its height gets a smaller radius: 2 wide and 6 high gives 1, not 3.
        // The fill below uses the same limit, so halo and fill keep one shape.
        paintGlow(painter, l.fill, std::min(r, l.fill.width() / 2), GlowModifier{accent, 4}.shadow(prefs));
        painter.setBrush(accent);
        const double fr = std::min(r, l.fill.width() / 2);
        painter.drawRoundedRect(l.fill, fr, fr);
    }
    painter.restore();
}

// ArtworkView

ArtworkView::Layout ArtworkView::layout(const QRectF& tile, double radius, bool hasImage,
                                        std::optional<QColor> glow, double dpr) {
    Layout l;
    l.tile = tile;
    l.radius = radius;
    l.placeholder = !hasImage;
    if (!hasImage) {
        const QSizeF note = symbols::size("music.note", 0.4 * tile.width(), dpr);
        l.note = snapped(QRectF(tile.center() - QPointF(note.width(), note.height()) / 2, note), dpr);
    }
    // The glow is the artwork's colour spilling out; the placeholder stays quiet.
    if (glow && hasImage) l.glow = Shadow{*glow, 0.3 * tile.width(), 0.5};
    return l;
}

QRect ArtworkView::cropFor(QSize source) {
    // A 640 by 480 image gives the 480 square that starts at x 80 and y 0.
    const int side = std::min(source.width(), source.height());
    return QRect((source.width() - side) / 2, (source.height() - side) / 2, side, side);
}

void ArtworkView::setImage(const QImage& image, double now) {
    // Images are compared by cache key, not by pixels, so calling this again with the same image
    // costs little and doesn't restart the fade.
    if (m_set && image.cacheKey() == m_current.image.cacheKey() && image.isNull() == m_current.image.isNull())
        return;
    if (!m_set) {
        m_set = true;
        m_current.image = image;
        return;
    }
    // The old face takes its rendered tile along, so fading it out needs no new render unless the
    // size, radius or ratio changes. The new face's radius of -1 matches no real radius, which
    // makes tileOf render it.
    m_previous = m_current;
    m_current = Face{image, {}, {}, -1, 0};
    m_fade.jumpTo(0);
    m_fade.animateTo(1, now, fadeDuration, easing::easeInOut);
}

const QImage& ArtworkView::tileOf(Face& face, const QRectF& tile, double radius, double dpr) {
    if (face.tileFor == tile.size() && face.radiusFor == radius && face.dprFor == dpr) return face.tile;
    // Rendered once per size: a frame draws a small ready image instead of scaling the artwork.
    const QSize px(std::max(1, int(std::lround(tile.width() * dpr))),
                   std::max(1, int(std::lround(tile.height() * dpr))));
    QImage out(px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(px)), radius * dpr, radius * dpr);
        p.setClipPath(clip);
        if (!face.image.isNull()) {
            const QImage square = face.image.copy(cropFor(face.image.size()));
            p.drawImage(QPoint(0, 0), square.scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        } else {
            p.fillRect(out.rect(), QColor::fromRgbF(1, 1, 1, 0.08f));
            const QImage note =
                symbols::image("music.note", 0.4 * tile.width(), QColor::fromRgbF(1, 1, 1, 0.55f), dpr);
            p.drawImage(
                QPointF((px.width() - note.width()) / 2.0, (px.height() - note.height()) / 2.0).toPoint(),
                [&] {
                    QImage plain = note;
                    plain.setDevicePixelRatio(1);
                    return plain;
                }());
        }
        // The inner border: a half-point line inside the edge.
        p.setClipping(false);
        // A stroke is centred on its path, so the path moves in by half the line's width to keep
        // it inside the tile. At a ratio of 2 the line is 1 pixel wide and the inset 0.5.
        const double w = 0.5 * dpr;
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), w));
        p.setBrush(Qt::NoBrush);
        const double r = std::max(0.0, radius * dpr - w / 2);
        p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(px)).adjusted(w / 2, w / 2, -w / 2, -w / 2), r, r);
    }
    out.setDevicePixelRatio(dpr);
    face.tile = out;
    face.tileFor = tile.size();
    face.radiusFor = radius;
    face.dprFor = dpr;
    return face.tile;
}

void ArtworkView::paint(QPainter& painter, const QRectF& tile, double radius, std::optional<QColor> glow,
                        double now) {
    if (tile.isEmpty()) return;
    const double dpr = devicePixelRatioOf(painter);
    const QRectF at = snapped(tile, dpr);
    const double p = m_fade.value(now);
    const double base = painter.opacity();
    // The glow comes and goes with the artwork: a placeholder has none.
    const double artwork =
        (m_current.image.isNull() ? 0 : p) + (m_previous.image.isNull() || p >= 1 ? 0 : 1 - p);
    // Artwork replacing artwork keeps a full glow, as p and 1 - p add up to 1. At p 0.25, artwork
    // after a placeholder gives 0.25 and a placeholder after artwork 0.75.
    if (glow && artwork > 0) {
        painter.setOpacity(base * artwork);
        paintGlow(painter, at, radius, Shadow{*glow, 0.3 * tile.width(), 0.5});
        painter.setOpacity(base);
    }
    if (p < 1) {
        painter.setOpacity(base * (1 - p));
        painter.drawImage(at.topLeft(), tileOf(m_previous, tile, radius, dpr));
    } else if (!m_previous.image.isNull() || !m_previous.tile.isNull()) {
        m_previous = Face{}; // the fade is over: let the old artwork go
    }
    painter.setOpacity(base * p);
    painter.drawImage(at.topLeft(), tileOf(m_current, tile, radius, dpr));
    painter.setOpacity(base);
}

// RollingNumber

void RollingNumber::setText(const QString& text, double now) {
    if (m_set && text == m_text) return;
    if (!m_set) {
        m_set = true;
        m_text = text;
        return;
    }
    m_previous = m_text;
    m_text = text;
    // A fresh spring starts from 0, so a change during a roll begins again, with the text last set
    // as the old one.
    m_roll = Spring(contentSpring, 0, 1e-3);
    m_roll.setTarget(1, now);
}

void RollingNumber::paint(QPainter& painter, const QRectF& frame, const QFont& font, const QColor& color,
                          double now) const {
    const QFontMetricsF metrics(font);
    const double digit = text::digitAdvance(font);
    // Centres the line: with an ascent of 12, a descent of 4 and a centre at 20, the baseline is
    // 24 and the text spans 12 to 28.
    const double baseline = frame.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    const double rollDistance = metrics.ascent();
    const double p = std::clamp(m_roll.value(now), 0.0, 1.0);
    const bool rolling = p < 1;
    painter.save();
    painter.setPen(color);
    painter.setFont(font);
    const double base = painter.opacity();
    const auto glyph = [&](QChar c, double right, double dy, double opacity) {
        if (c.isNull() || opacity <= 0) return;
        const double own = metrics.horizontalAdvance(c);
        // Digits share one cell width, each centred in it, so the number doesn't jitter as they
        // change.
        const double advance = c.isDigit() ? digit : own;
        painter.setOpacity(base * opacity);
        painter.drawText(QPointF(right - advance + (advance - own) / 2, baseline + dy), QString(c));
    };
    // Right-aligned, position by position from the trailing end; only changed positions roll.
    const int n = std::max(m_text.size(), rolling ? m_previous.size() : 0);
    double right = frame.right();
    for (int k = 0; k < n; ++k) {
        // k counts from the right, so units line up with units. From 9 to 10, position 0 rolls 9
        // into 0 and position 1 rolls in a 1 with nothing leaving.
        const QChar now_ = k < m_text.size() ? m_text[m_text.size() - 1 - k] : QChar();
        const QChar was = rolling && k < m_previous.size() ? m_previous[m_previous.size() - 1 - k] : QChar();
        if (!rolling || now_ == was) {
            glyph(now_, right, 0, 1);
        } else {
            // y grows downwards: the old character rises by up to one ascent while fading out, and
            // the new one comes up from below.
            glyph(was, right, -rollDistance * p, 1 - p);
            glyph(now_, right, rollDistance * (1 - p), p);
        }
        // A position the new text no longer has keeps the old character's width while it rolls
        // out.
        const QChar widest = now_.isNull() ? was : now_;
        right -= widest.isDigit() ? digit : metrics.horizontalAdvance(widest);
    }
    painter.restore();
}

} // namespace velmora
