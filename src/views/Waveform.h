#pragma once

#include "views/Easing.h"

#include <QColor>
#include <QRectF>

#include <array>

class QPainter;

namespace velmora {

// The small equaliser that stands for music: four round-ended bars that bounce out of phase while
// a track plays and sink to a short resting height when it pauses. Every value is a function of
// the time it is given; the owner calls `update` on every render and paints it each frame while
// `isAnimating`, repainting only `dirtyRect` of its frame.
class Waveform {
public:
    static constexpr int barCount = 4;
    // One upward stroke of each bar, in seconds; a full bounce takes twice as long.
    static constexpr std::array<double, barCount> durations{0.46, 0.58, 0.40, 0.52};
    // Each bar's scale at the bottom of its stroke.
    static constexpr std::array<double, barCount> lows{0.32, 0.45, 0.26, 0.40};
    static constexpr double rest = 0.28;
    static constexpr double barWidth = 2.6;
    static constexpr double cornerRadius = 1.3;
    static constexpr double stagger = 0.08;
    static constexpr double colorFadeDuration = 0.4;
    static constexpr double glowRadius = 3;
    static constexpr double glowOpacity = 0.9;

    // Restyles the bars (colour and glow fade over 0.4 s) and starts or stops the bouncing. A second
    // call while playing leaves the bouncing untouched; stopping puts every bar back at rest at once.
    void update(bool isPlaying, const QColor& color, bool glow, double now);

    bool isPlaying() const { return m_isPlaying; }
    // Vertical scale of bar `i` (0…3) at `now`.
    double barScale(int i, double now) const;
    QColor color(double now) const { return m_color.color(now); }
    // Opacity of the halo at `now`: 0.9 with glow, 0 without, fading between.
    double haloOpacity(double now) const { return m_halo.value(now); }
    // Whether frames are still needed: bouncing or fading.
    bool isAnimating(double now) const;

    struct Layout {
        std::array<QRectF, barCount> bars; // each bar at its current height, centred vertically
    };
    // The bars in `frame` at `now`, evenly spaced; the outer bars touch the frame's sides.
    Layout layout(const QRectF& frame, double now) const;
    // How strong the halo is drawn at `dpr`, as a share of its full opacity. Bars under two pixels
    // apart would drown in a full halo at low densities, so it is lighter there.
    static double haloShare(double dpr);
    void paint(QPainter& painter, const QRectF& frame, double now) const;
    // What a frame of the bouncing repaints: the frame and its halo's reach.
    static QRectF dirtyRect(const QRectF& frame);

private:
    bool m_isPlaying = false;
    bool m_styled = false;
    double m_startTime = 0;
    ColorFade m_color{Qt::transparent, colorFadeDuration};
    Tween m_halo{0};
};

} // namespace velmora
