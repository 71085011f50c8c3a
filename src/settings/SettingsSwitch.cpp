/*
 * Draws a switch whose knob position comes from a spring sampled on a frame clock. A change of the
 * checked state, by click or by setChecked(), arrives through toggled and gives the spring a new
 * target; the clock's listener then asks for repaints until it settles. paintEvent() derives both
 * the knob's place and the track's colour from that one position.
 */
#include "settings/SettingsSwitch.h"

#include "settings/SettingsLook.h"
#include "views/Easing.h"
#include "views/FrameClock.h"
#include "views/Style.h"

#include <QPainter>

#include <algorithm>

namespace velmora {

namespace {
constexpr QSizeF trackSize{38, 22};
constexpr double knobInset = 2;
} // namespace

SettingsSwitch::SettingsSwitch(FrameClock& clock, const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), m_clock(clock), m_knob(contentSpring, 0, 1e-3) {
    m_listener = m_clock.addListener([this](double now) {
        const bool moving = !m_knob.isSettled(now);
        // m_wasMoving grants one more repaint after the spring settles, so the last frame shows
        // the knob at rest.
        if (moving || m_wasMoving) update();
        m_wasMoving = moving;
        return moving;
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // Off screen the knob is simply where it belongs.
        if (!isVisible()) return m_knob.jumpTo(on ? 1 : 0);
        m_knob.setTarget(on ? 1 : 0, m_clock.now());
        m_clock.wake();
    });
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleName);
    setFixedSize(sizeHint());
}

SettingsSwitch::~SettingsSwitch() {
    // The listener captures `this`, so it must not stay registered after the switch is gone.
    m_clock.removeListener(m_listener);
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(QPointF((width() - trackSize.width()) / 2, (height() - trackSize.height()) / 2),
                       trackSize);
    const double radius = track.height() / 2;
    const QColor tint = palette().color(QPalette::Highlight);

    // The knob may overshoot either end by up to 0.2, while the colour mix below is held within 0
    // to 1.
    const double position = std::clamp(m_knob.value(m_clock.now()), -0.2, 1.2);
    QColor fill = ColorFade::mix(QColor(255, 255, 255, 40), tint, std::clamp(position, 0.0, 1.0));
    if (isDown()) fill = fill.darker(115);
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.4f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);

    const double knob = track.height() - 2 * knobInset;
    // The knob is 22 - 4 = 18 wide and travels 38 - 4 - 18 = 16, so its left edge goes from 2
    // (off) to 18 (on) within the track.
    const double travel = track.width() - 2 * knobInset - knob;
    const double x = track.left() + knobInset + position * travel;
    const QRectF knobRect(x, track.top() + knobInset, knob, knob);
    // A soft shadow under the knob, as on a raised control.
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(knobRect.translated(0, 0.75).adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setBrush(QColor(255, 255, 255, isEnabled() ? 255 : 140));
    p.drawEllipse(knobRect);

    if (hasFocus()) look::paintFocusRing(p, track, radius, tint);
}

} // namespace velmora
