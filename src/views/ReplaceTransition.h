#pragma once

#include "views/Spring.h"
#include "views/Style.h"

#include <QImage>
#include <QRectF>

#include <array>
#include <functional>

class QPainter;

namespace velmora {

// Replaces one piece of content with another without two live views side by side: the leaving
// content is painted once into an image, which then fades, blurs and shrinks away while the
// entering content, painted live, fades and grows in. Progress follows a spring.
class ReplaceTransition {
public:
    struct Config {
        double leavingScale = 1;  // scale the leaving content ends at
        double enteringScale = 1; // scale the entering content starts from
        double blurRadius = 0;    // blur of the leaving content at its end, in points
        double offsetY = 0;       // the leaving content moves this far; the entering one comes from -offsetY
        SpringParams spring = contentSpring;
        // Opacities follow progress to this power: above 1, the leaving content is mostly gone and
        // the entering one mostly hidden while the change is young, so the two barely overlap.
        double fadePower = 1;
        bool scalesFromTop = false; // the leaving picture scales about its top edge, not its centre
    };
    // The row change of the wings: shrinks and blurs away, the new one sharpens and grows in.
    static Config blurDownUp() { return {0.8, 0.8, 4, 0, contentSpring, 2, false}; }
    // A symbol replacing another: scale and fade, no blur.
    static Config symbolReplace() { return {0.5, 0.5, 0, 0, contentSpring, 1, false}; }

    // Paints `paint` once into an image covering `rect` (in the painter's coordinates) at `dpr`.
    static QImage capture(const QRectF& rect, double dpr, const std::function<void(QPainter&)>& paint);

    // Starts replacing `leaving` (an image covering `rect`); a transition still running is cut short.
    void start(const QImage& leaving, const QRectF& rect, double now, const Config& config);
    // A picture of the entering content covering `rect`, blurred once here: the entering content
    // shows it first and sharpens into the live drawing. Only for configurations that blur.
    void setEntering(const QImage& entering, const QRectF& rect);
    void finish();
    bool isActive(double now) const { return m_active && !m_progress.isSettled(now); }
    // 0 at the start, 1 at the end (a spring may pass 1 briefly; the painting clamps it).
    double progress(double now) const { return m_active ? m_progress.value(now) : 1.0; }

    void paintLeaving(QPainter& painter, double now) const;
    // Saves the painter and sets it up for entering content scaled about `anchor` (draws the blurred
    // entering picture, if any, under it); end with painter.restore().
    void beginEntering(QPainter& painter, const QPointF& anchor, double now) const;

private:
    bool m_active = false;
    Config m_config;
    QRectF m_rect;
    std::array<QImage, 3> m_levels; // the leaving image sharp, half blurred and fully blurred
    QImage m_entering;              // the entering picture, blurred
    QRectF m_enteringRect;
    Spring m_progress{contentSpring, 1, 1e-3};
};

} // namespace velmora
