#pragma once

#include "views/Spring.h"

#include <QColor>

class QPainter;

namespace velmora {

class Prefs;

// The two fixed activity colours.
// The device pixel ratio of what the painter draws on (1 without a device).
double devicePixelRatioOf(const QPainter& painter);

QColor cameraTint();
QColor screenTint();
// The accent as the settings window's controls use it: white becomes a mid grey that reads on a
// light window.
QColor settingsTint(const Prefs& prefs);

// Presentation changes that end expanded, and the bubble's activity changes.
inline constexpr SpringParams openSpring{0.42, 0.74};
// Every other presentation change.
inline constexpr SpringParams closeSpring{0.34, 0.92};
// Content changes inside a presentation.
inline constexpr SpringParams contentSpring{0.32, 0.82};

// A soft coloured halo around a shape, offset 0. Invisible when `opacity` or `radius` is 0.
struct Shadow {
    QColor color;
    double radius = 0; // blur radius in points
    double opacity = 0;

    bool isVisible() const { return opacity > 0 && radius > 0 && color.alpha() > 0; }
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

// The glow that coloured elements carry while the `glow` preference is on.
struct GlowModifier {
    static constexpr double opacity = 0.85;

    QColor color;
    double radius = 0;

    // The halo to draw: `color` at 0.85 over `radius` with glow on, none with it off.
    Shadow shadow(const Prefs& prefs) const;
    Shadow shadow(bool glow) const;
};

// Press feedback of buttons and swatches: the label shrinks to 86 % while pressed and springs back.
class PressScaleStyle {
public:
    static constexpr double pressedScale = 0.86;
    static constexpr SpringParams spring{0.22, 0.6};

    void setPressed(bool pressed, double now);
    bool isPressed() const { return m_pressed; }
    // The label's uniform scale about its centre.
    double scale(double now) const { return m_scale.value(now); }
    bool isAnimating(double now) const { return !m_scale.isSettled(now); }

private:
    bool m_pressed = false;
    Spring m_scale{spring, 1.0};
};

} // namespace velmora
