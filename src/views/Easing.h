#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

namespace velmora {

// A timing curve from (0, 0) to (1, 1) with two control points, as animation curves are given.
class CubicBezier {
public:
    constexpr CubicBezier(double x1, double y1, double x2, double y2)
        : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2) {}

    // The curve's y at time fraction x, x clamped to 0…1.
    double at(double x) const {
        if (!(x > 0)) return 0;
        if (x >= 1) return 1;
        // Newton's method on x(t), falling back to bisection where the slope is too flat.
        double t = x;
        for (int i = 0; i < 8; ++i) {
            const double err = coord(t, m_x1, m_x2) - x;
            if (std::abs(err) < 1e-7) return coord(t, m_y1, m_y2);
            const double slope = slopeOf(t, m_x1, m_x2);
            if (std::abs(slope) < 1e-6) break;
            t -= err / slope;
        }
        double lo = 0, hi = 1;
        t = x;
        for (int i = 0; i < 40; ++i) {
            const double cx = coord(t, m_x1, m_x2);
            if (std::abs(cx - x) < 1e-7) break;
            (cx < x ? lo : hi) = t;
            t = (lo + hi) / 2;
        }
        return coord(t, m_y1, m_y2);
    }

private:
    static double coord(double t, double p1, double p2) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    }
    static double slopeOf(double t, double p1, double p2) {
        const double u = 1 - t;
        return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
    }

    double m_x1, m_y1, m_x2, m_y2;
};

namespace easing {
inline constexpr CubicBezier linear{0, 0, 1, 1};
inline constexpr CubicBezier easeIn{0.42, 0, 1, 1};
inline constexpr CubicBezier easeOut{0, 0, 0.58, 1};
// The platform's standard ease-in-ease-out.
inline constexpr CubicBezier easeInOut{0.42, 0, 0.58, 1};
} // namespace easing

// A value that moves to its target along a curve in a fixed time; retargeting mid-way starts from
// where it is. Like Spring, a function of time.
class Tween {
public:
    explicit Tween(double value = 0) : m_from(value), m_to(value) {}

    void jumpTo(double value) {
        m_from = m_to = value;
        m_duration = 0;
    }
    // The same target again changes nothing.
    void animateTo(double target, double now, double duration, CubicBezier curve = easing::easeInOut) {
        if (target == m_to || !std::isfinite(target)) return;
        m_from = value(now);
        m_to = target;
        m_start = now;
        m_duration = std::max(0.0, duration);
        m_curve = curve;
    }
    double value(double now) const {
        const double p = progress(now);
        return p >= 1 ? m_to : m_from + (m_to - m_from) * m_curve.at(p);
    }
    double target() const { return m_to; }
    bool isSettled(double now) const { return progress(now) >= 1; }

private:
    double progress(double now) const {
        if (m_duration <= 0 || now >= m_start + m_duration) return 1;
        return std::max(0.0, (now - m_start) / m_duration);
    }

    double m_from, m_to;
    double m_start = 0;
    double m_duration = 0;
    CubicBezier m_curve = easing::easeInOut;
};

// A colour that fades linearly to its new value over a fixed time; changing it mid-fade starts
// from the colour shown at that instant.
class ColorFade {
public:
    explicit ColorFade(QColor color = Qt::transparent, double duration = 0.4)
        : m_from(color), m_to(color), m_duration(duration) {}

    void jumpTo(QColor color) {
        m_from = m_to = color;
        m_progress.jumpTo(1);
    }
    void setColor(QColor color, double now) {
        if (color == m_to) return;
        m_from = this->color(now);
        m_to = color;
        m_progress.jumpTo(0);
        m_progress.animateTo(1, now, m_duration, easing::linear);
    }
    QColor color(double now) const {
        const double p = m_progress.value(now);
        if (p >= 1) return m_to;
        return mix(m_from, m_to, p);
    }
    // The colours and the share of the new one, for painting cached sprites of both ends.
    QColor from() const { return m_from; }
    QColor to() const { return m_to; }
    double progress(double now) const { return m_progress.value(now); }
    bool isSettled(double now) const { return m_progress.isSettled(now); }

    static QColor mix(QColor a, QColor b, double p) {
        const auto lerp = [p](float x, float y) { return x + (y - x) * float(p); };
        const QColor ra = a.toRgb(), rb = b.toRgb();
        return QColor::fromRgbF(lerp(ra.redF(), rb.redF()), lerp(ra.greenF(), rb.greenF()),
                                lerp(ra.blueF(), rb.blueF()), lerp(ra.alphaF(), rb.alphaF()));
    }

private:
    QColor m_from, m_to;
    double m_duration;
    Tween m_progress{1};
};

} // namespace velmora
