/*
 * Draws one round activity bubble and tells the caller whether and where it needs further frames.
 * layout() reads the preferences and the media service anew on each call, and both paint() and
 * waveformDirtyRect() take their geometry from it, so they agree for the same square. For music,
 * paint() also feeds the waveform its current state before drawing it.
 */
#include "views/ActivityBubble.h"

#include "nowplaying/NowPlayingService.h"
#include "prefs/Prefs.h"
#include "views/Indicators.h"
#include "views/Style.h"

#include <QPainter>

namespace velmora {

ActivityBubble::ActivityBubble(const NowPlayingService& media, const Prefs& prefs, ActivityKind kind)
    : m_media(media), m_prefs(prefs), m_kind(kind) {}

ActivityBubble::Layout ActivityBubble::layout(const QRectF& rect) const {
    Layout l;
    l.disc = rect;
    l.glow = m_prefs.glow();
    switch (m_kind) {
    case ActivityKind::screen:
    case ActivityKind::camera:
        l.dot = StatusDot::layout(rect);
        l.dotColor = m_kind == ActivityKind::screen ? screenTint() : cameraTint();
        break;
    case ActivityKind::music:
        // In a 30 by 30 square at the origin, the 13 by 11 box starts at (8.5, 9.5).
        l.waveform =
            QRectF(rect.center() - QPointF(waveformSize.width(), waveformSize.height()) / 2, waveformSize);
        l.playing = m_media.info() && m_media.info()->isPlaying;
        l.waveColor = m_media.accentColor();
        break;
    }
    return l;
}

void ActivityBubble::paint(QPainter& painter, const QRectF& rect, double now) {
    const Layout l = layout(rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(l.disc);
    painter.restore();
    if (m_kind == ActivityKind::music) {
        m_waveform.update(l.playing, l.waveColor, l.glow, now);
        m_waveform.paint(painter, l.waveform, now);
    } else {
        StatusDot::paint(painter, l.dot, l.dotColor, l.glow);
    }
}

// The waveform learns of a new playing state only in paint(), so this answers for the old state
// until the next paint.
bool ActivityBubble::isAnimating(double now) const {
    return m_kind == ActivityKind::music && m_waveform.isAnimating(now);
}

QRectF ActivityBubble::waveformDirtyRect(const QRectF& rect) const {
    return m_kind == ActivityKind::music ? Waveform::dirtyRect(layout(rect).waveform) : QRectF();
}

} // namespace velmora
