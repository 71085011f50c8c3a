/*
 * Turns a playback record, a repeating timer and pointer input into the drawn progress bar.
 * layout() prefers the dragged position and otherwise extrapolates the record to the last stored
 * clock reading, so repaints between ticks show the same position. Pointer calls change the hover
 * and drag state, which refreshActive() turns into a spring target for the track's height; paint()
 * takes its geometry and texts from layout(). A drag has to begin with press(), since move() and
 * release() do nothing without one.
 */
#include "views/Scrubber.h"

#include "views/Glow.h"
#include "views/Style.h"
#include "views/Text.h"
#include "views/TimeFormat.h"
#include "views/ViewColors.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

constexpr double restHeight = 5;
constexpr double activeHeight = 6;

} // namespace

Scrubber::Scrubber(MainQueue& queue) : m_queue(queue), m_trackHeight(contentSpring, restHeight) {}

void Scrubber::setInfo(const NowPlaying& info) {
    if (info == m_info) return;
    m_info = info;
    if (isShown()) m_tickDate = m_queue.wallNow();
}

void Scrubber::setShown(bool shown) {
    if (shown == isShown()) return;
    if (shown) {
        m_tickDate = m_queue.wallNow();
        m_tick = m_queue.every(tickInterval, 0.05, [this] {
            m_tickDate = m_queue.wallNow();
            if (m_onTick)
                m_onTick();
            else if (m_onChange)
                m_onChange();
        });
        return;
    }
    // The early return has ruled out an already hidden scrubber, so m_tick is set here. Resetting
    // the handle is what makes isShown() false.
    m_tick->cancel();
    m_tick.reset();
    // A drag cut off by hiding ends without a seek, and the height jumps so that the bar doesn't
    // reappear still shrinking.
    m_dragPosition.reset();
    m_isHovered = false;
    m_trackHeight.jumpTo(restHeight);
}

// The labels have fixed widths, so the bar stays put as the texts change. A row 300 wide leaves
// 300 - 48 - 52 = 200 for the bar; one under 100 gives width 0, not a negative width.
QRectF Scrubber::barFrame(const QRectF& row) {
    const double left = row.left() + elapsedWidth + spacing;
    const double right = row.right() - remainingWidth - spacing;
    return {left, row.center().y() - rowHeight / 2, std::max(0.0, right - left), rowHeight};
}

Scrubber::Layout Scrubber::layout(const QRectF& row) const {
    Layout l;
    const double duration = m_info.duration;
    l.position = m_dragPosition ? *m_dragPosition : m_info.elapsedAt(m_tickDate);
    const double progress = duration > 0 ? l.position / duration : 0;
    l.active = m_dragPosition.has_value() || m_isHovered;
    l.bar = barFrame(row);
    l.elapsedLabel = {row.left(), l.bar.top(), elapsedWidth, rowHeight};
    l.remainingLabel = {l.bar.right() + spacing, l.bar.top(), remainingWidth, rowHeight};
    const double h = m_trackHeight.value(m_queue.now());
    l.track = {l.bar.left(), l.bar.center().y() - h / 2, l.bar.width(), h};
    l.fill = l.track;
    // A zero duration leaves the fill empty, and a position past the end, say 210 of 200 seconds,
    // fills the bar without overrunning it.
    l.fill.setWidth(l.bar.width() * std::clamp(std::isfinite(progress) ? progress : 0.0, 0.0, 1.0));
    l.elapsedText = formatTime(l.position);
    l.remainingText = "-" + formatTime(std::max(duration - l.position, 0.0));
    return l;
}

bool Scrubber::isAnimating() const {
    return !m_trackHeight.isSettled(m_queue.now());
}

void Scrubber::refreshActive() {
    const bool active = m_dragPosition.has_value() || m_isHovered;
    m_trackHeight.setTarget(active ? activeHeight : restHeight, m_queue.now());
    if (m_onChange) m_onChange();
}

void Scrubber::dragTo(const QRectF& row, QPointF point) {
    const QRectF bar = barFrame(row);
    const double x = point.x() - bar.left();
    // On a 200-point bar with a 180-second duration, a pointer 50 points in gives 0.25 and so 45
    // seconds. The clamp lets a drag run past either end.
    const double fraction = bar.width() > 0 ? std::clamp(x / bar.width(), 0.0, 1.0) : 0.0;
    m_dragPosition = fraction * m_info.duration;
}

bool Scrubber::hover(const QRectF& row, QPointF point) {
    const bool inside = row.contains(point);
    if (inside != m_isHovered) {
        m_isHovered = inside;
        refreshActive();
    }
    return inside;
}

bool Scrubber::press(const QRectF& row, QPointF point) {
    if (!barFrame(row).contains(point)) return false;
    dragTo(row, point);
    refreshActive();
    return true;
}

void Scrubber::move(const QRectF& row, QPointF point) {
    if (!m_dragPosition) return;
    dragTo(row, point);
    if (m_onChange) m_onChange();
}

void Scrubber::release(const QRectF& row, QPointF point) {
    if (!m_dragPosition) return;
    dragTo(row, point);
    // The target is copied before the reset, and the reset must precede refreshActive(), or the
    // track would keep its active height.
    const double target = *m_dragPosition;
    m_dragPosition.reset();
    m_isHovered = row.contains(point);
    refreshActive();
    if (m_onSeek) m_onSeek(target);
}

// Leaving ends the hover but not a drag, which lasts until release() or hiding.
void Scrubber::leave() {
    if (!m_isHovered) return;
    m_isHovered = false;
    refreshActive();
}

} // namespace velmora

namespace velmora {

void Scrubber::paint(QPainter& painter, const QRectF& row, const QColor& tint, bool glow) const {
    const Layout l = layout(row);
    const QFont font = text::systemFont(11, QFont::Medium);
    const QFontMetricsF metrics(font);
    const double baseline = l.bar.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    painter.save();
    painter.setPen(colors::secondaryText());
    painter.setFont(font);
    text::drawMonospaced(painter,
                         {l.elapsedLabel.right() - text::monospacedWidth(font, l.elapsedText), baseline},
                         font, l.elapsedText);
    text::drawMonospaced(painter, {l.remainingLabel.left(), baseline}, font, l.remainingText);

    const double radius = l.track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.14));
    painter.drawRoundedRect(l.track, radius, radius);
    if (l.fill.width() > 0) {
        paintGlow(painter, l.fill, radius, GlowModifier{tint, glowRadius}.shadow(glow));
        painter.setBrush(tint);
        // A fill narrower than its height gets a smaller horizontal radius: 2 wide and 5 high is
        // rounded by 1 across and 2.5 down.
        painter.drawRoundedRect(l.fill, std::min(radius, l.fill.width() / 2), radius);
    }
    painter.restore();
}

} // namespace velmora
