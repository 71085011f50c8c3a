/*
 * Turns pointer positions into hover, press and click states and draws the button from them. The
 * caller passes the centre with each call, as the button stores no position. State changes start
 * animations that are functions of the queue's clock, and changed() reports the start, not each
 * frame. isAnimating() tells whether further frames are needed.
 */
#include "views/ControlButton.h"

#include "views/Symbols.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace velmora {
namespace {

// How long the outgoing symbol takes to give way to the incoming one.
constexpr double replaceSeconds = 0.3;

// `name` centred on the painter's origin at `scale`, whole device pixels when unscaled.
void drawSymbol(QPainter& painter, const QString& name, double pointSize, double opacity, double scale) {
    if (opacity <= 0) return;
    const double dpr = painter.device()->devicePixelRatioF();
    const QImage image = symbols::image(name, pointSize, Qt::white, dpr);
    if (image.isNull()) return;
    const QSizeF size = image.deviceIndependentSize();
    painter.save();
    // Multiplied, so that a fade already set on the painter still applies.
    painter.setOpacity(painter.opacity() * opacity);
    painter.scale(scale, scale);
    QPointF topLeft(-size.width() / 2, -size.height() / 2);
    if (scale == 1) {
        // Snap to the device grid, or the symbol comes out soft.
        const QPointF device = painter.transform().map(topLeft);
        topLeft += (QPointF(std::round(device.x()), std::round(device.y())) - device) / dpr;
    }
    painter.drawImage(topLeft, image);
    painter.restore();
}

} // namespace

ControlButton::ControlButton(MainQueue& queue, QString symbol, double size, double diameter,
                             std::function<void()> action)
    : m_queue(queue), m_symbol(std::move(symbol)), m_size(size), m_diameter(diameter),
      m_action(std::move(action)) {}

void ControlButton::setSymbol(const QString& symbol) {
    if (symbol == m_symbol) return;
    m_previousSymbol = m_symbol;
    m_symbol = symbol;
    // The tween's target is already 1, and animateTo() ignores a target it already has, so it must
    // first go back to 0. A change in mid-replacement starts over too: the incoming symbol becomes
    // the outgoing one and the older one disappears at once.
    m_replace.jumpTo(0);
    m_replace.animateTo(1, m_queue.now(), replaceSeconds, easing::easeInOut);
    changed();
}

QRectF ControlButton::frame(QPointF center) const {
    return {center.x() - m_diameter / 2, center.y() - m_diameter / 2, m_diameter, m_diameter};
}

bool ControlButton::contains(QPointF center, QPointF point) const {
    return std::hypot(point.x() - center.x(), point.y() - center.y()) <= m_diameter / 2;
}

double ControlButton::hoverOpacityNow() const {
    return m_hover.value(m_queue.now());
}

double ControlButton::replaceProgressNow() const {
    return m_replace.value(m_queue.now());
}

bool ControlButton::isAnimating() const {
    const double now = m_queue.now();
    return !m_hover.isSettled(now) || !m_replace.isSettled(now) || m_press.isAnimating(now);
}

void ControlButton::changed() {
    if (m_onChange) m_onChange();
}

bool ControlButton::hover(QPointF center, QPointF point) {
    const bool inside = contains(center, point);
    // Only crossing the circle's edge starts a fade. Crossing back in mid-fade continues from the
    // opacity reached so far.
    if (inside != m_isHovered) {
        m_isHovered = inside;
        m_hover.animateTo(inside ? hoverOpacity : 0, m_queue.now(), hoverSeconds, easing::easeOut);
        changed();
    }
    return inside;
}

bool ControlButton::press(QPointF center, QPointF point) {
    if (!contains(center, point)) return false;
    m_press.setPressed(true, m_queue.now());
    changed();
    return true;
}

void ControlButton::release(QPointF center, QPointF point) {
    if (!m_press.isPressed()) return;
    // The press ends wherever the pointer is, so a release outside restores the scale without a
    // click. The action runs last, once the button's own state is up to date.
    m_press.setPressed(false, m_queue.now());
    changed();
    if (contains(center, point) && m_action) m_action();
}

void ControlButton::leave() {
    // The pointer left the panel: a press in progress can no longer end in a click.
    if (m_press.isPressed()) {
        m_press.setPressed(false, m_queue.now());
        changed();
    }
    if (m_isHovered) {
        m_isHovered = false;
        m_hover.animateTo(0, m_queue.now(), hoverSeconds, easing::easeOut);
        changed();
    }
}

void ControlButton::paint(QPainter& painter, QPointF center) const {
    const double hover = hoverOpacityNow();
    // Drawn outside the scaling below, so the circle keeps its full diameter while the symbol
    // shrinks under a press.
    if (hover > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, hover));
        painter.drawEllipse(frame(center));
    }
    painter.save();
    painter.translate(center);
    const double scale = scaleNow();
    const double r = replaceProgressNow();
    // Halfway, at r = 0.5, both symbols have opacity 0.5 and 0.8 times the press scale. If the
    // replaced symbol was empty, the new one appears at full size at once.
    if (r < 1 && !m_previousSymbol.isEmpty()) {
        // The replace effect: the old symbol shrinks away as the new one grows in.
        drawSymbol(painter, m_previousSymbol, m_size, 1 - r, scale * (1 - 0.4 * r));
        drawSymbol(painter, m_symbol, m_size, r, scale * (0.6 + 0.4 * r));
    } else {
        drawSymbol(painter, m_symbol, m_size, 1, scale);
    }
    painter.restore();
}

} // namespace velmora
