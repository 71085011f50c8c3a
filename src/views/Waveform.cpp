#include "views/Waveform.h"
#include "views/Style.h"

#include "views/Glow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmora {

void Waveform::update(bool isPlaying, const QColor& color, bool glow, double now) {
    const double halo = glow ? glowOpacity : 0.0;
    if (!m_styled) {
        // Nothing was shown before: the first colours appear at once.
        m_styled = true;
        m_color.jumpTo(color);
        m_halo.jumpTo(halo);
    } else {
        m_color.setColor(color, now);
        m_halo.animateTo(halo, now, colorFadeDuration, easing::linear);
    }
    if (isPlaying == m_isPlaying) return;
    m_isPlaying = isPlaying;
    m_startTime = now;
}

double Waveform::barScale(int i, double now) const {
    if (!m_isPlaying || i < 0 || i >= barCount) return rest;
    const double d = durations[size_t(i)], low = lows[size_t(i)];
    const double t = now - m_startTime - stagger * i;
    if (t <= 0) return low; // waiting for its start, already at the bottom
    const double phase = std::fmod(t, 2 * d);
    // Up from low to full, then the same stroke played backwards.
    const double u = phase < d ? phase / d : 2 - phase / d;
    return low + (1 - low) * easing::easeInOut.at(u);
}

bool Waveform::isAnimating(double now) const {
    return m_isPlaying || !m_color.isSettled(now) || !m_halo.isSettled(now);
}

Waveform::Layout Waveform::layout(const QRectF& frame, double now) const {
    Layout out;
    const double step = (frame.width() - barWidth * barCount) / (barCount - 1) + barWidth;
    const double mid = frame.center().y();
    for (int i = 0; i < barCount; ++i) {
        const double h = frame.height() * barScale(i, now);
        out.bars[size_t(i)] = QRectF(frame.left() + i * step, mid - h / 2, barWidth, h);
    }
    return out;
}

double Waveform::haloShare(double dpr) {
    // From 0.35 at one pixel per point to the full halo at two.
    return std::clamp(0.35 + 0.65 * (dpr - 1), 0.35, 1.0);
}

void Waveform::paint(QPainter& painter, const QRectF& frame, double now) const {
    if (!m_styled || frame.isEmpty()) return;
    const double dpr = devicePixelRatioOf(painter);
    const Layout l = layout(frame, now);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const double base = painter.opacity(); // the waveform may be fading in or out with its row
    const double halo = haloOpacity(now) * haloShare(dpr);
    if (halo > 0) {
        // Each bar's halo is a sprite of its own height in whole device pixels (a few dozen
        // heights in all, made once), drawn unscaled on the pixel grid: a scaled or clipped image
        // is blended span by span on Qt's worker threads, for every bar of every frame. During a
        // colour fade the halos of both colours cross-fade, so no frame blurs anything.
        const double p = m_color.progress(now);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const auto px = [dpr](double v) { return std::round(v * dpr) / dpr; };
        for (const auto& [colour, share] : {std::pair{m_color.from(), 1 - p}, std::pair{m_color.to(), p}}) {
            if (share <= 0) continue;
            painter.setOpacity(base * halo * share);
            for (int i = 0; i < barCount; ++i) {
                const QRectF& bar = l.bars[size_t(i)];
                const double r = std::min(cornerRadius, bar.height() / 2);
                const GlowSprite& s = GlowCache::shared().roundedRect(bar.size(), r, colour, glowRadius, dpr);
                const QSizeF size = QSizeF(s.image.size()) / dpr;
                QRectF target(QPointF(px(bar.left() + s.offset.x()), px(bar.top() + s.offset.y())), size);
                if (dpr < 2) {
                    // Gaps of a pixel or two keep their dark: the halo shows around the bars, not
                    // between them.
                    if (i > 0) target.setLeft(std::max(target.left(), std::floor(bar.left() * dpr) / dpr));
                    if (i + 1 < barCount)
                        target.setRight(std::min(target.right(), std::ceil(bar.right() * dpr) / dpr));
                }
                if (target.width() <= 0) continue;
                const QPointF origin(px(bar.left() + s.offset.x()), px(bar.top() + s.offset.y()));
                const QRectF source((target.topLeft() - origin) * dpr, target.size() * dpr);
                painter.drawImage(target, s.image, source);
            }
        }
        painter.restore();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(color(now));
    for (const QRectF& bar : l.bars) {
        const double r = std::min(cornerRadius, bar.height() / 2);
        painter.drawRoundedRect(bar, r, r);
    }
    painter.restore();
}

QRectF Waveform::dirtyRect(const QRectF& frame) {
    // Three deviations of the halo's blur, plus a pixel for rounding.
    const double reach = glowRadius * 1.5 + 1;
    return frame.adjusted(-reach, -reach, reach, reach);
}

} // namespace velmora
