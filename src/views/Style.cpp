/*
 * Supplies fixed tints, turns the accent preference into a settings colour and the glow switch
 * into a halo, and drives press feedback by retargeting a spring.
 */
#include "views/Style.h"

#include "prefs/Prefs.h"

#include <QPainter>

namespace velmora {

double devicePixelRatioOf(const QPainter& painter) {
    return painter.device() ? painter.device()->devicePixelRatio() : 1.0;
}

QColor cameraTint() {
    return QColor::fromRgbF(0.2f, 0.84f, 0.4f);
}

QColor screenTint() {
    return QColor::fromRgbF(0.62f, 0.42f, 1.0f);
}

QColor settingsTint(const Prefs& prefs) {
    if (prefs.accent() == AccentChoice::white) return QColor::fromRgbF(0.42f, 0.42f, 0.42f);
    return color(prefs.accent());
}

Shadow GlowModifier::shadow(const Prefs& prefs) const {
    return shadow(prefs.glow());
}

Shadow GlowModifier::shadow(bool glow) const {
    if (!glow) return Shadow{Qt::transparent, 0, 0};
    return Shadow{color, radius, opacity};
}

void PressScaleStyle::setPressed(bool pressed, double now) {
    m_pressed = pressed;
    // A release during the shrink turns back from the current scale and velocity, so a quick tap
    // doesn't make the label jump.
    m_scale.setTarget(pressed ? pressedScale : 1.0, now);
}

} // namespace velmora
