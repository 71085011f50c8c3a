#pragma once

#include "views/Easing.h"
#include "views/ReplaceTransition.h"
#include "views/Spring.h"
#include "views/Style.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace velmora {

class Prefs;

// A symbol in a wing, with a halo in its colour; a new name or colour replaces the old one with
// the symbol-replace transition, a new variable value lights its layers at once.
class WingSymbol {
public:
    static constexpr double glowRadius = 4;

    // 12 points for activity symbols, 13 for the lock and HUD symbols.
    explicit WingSymbol(double pointSize = 12) : m_pointSize(pointSize) {}

    void set(const QString& name, const QColor& color, double now, double variableValue = 1);
    const QString& name() const { return m_name; }
    QColor color() const { return m_color; }
    double pointSize() const { return m_pointSize; }
    // The symbol image's size at `dpr`.
    QSizeF size(double dpr) const;
    bool isAnimating(double now) const { return m_replace.isActive(now); }
    // Draws the symbol at `topLeft` (snapped to device pixels) with its halo when `glow` is on.
    void paint(QPainter& painter, QPointF topLeft, bool glow, double now);

private:
    double m_pointSize;
    QString m_name;
    QColor m_color;
    double m_variable = 1;
    QRectF m_lastRect;
    double m_lastDpr = 1;
    ReplaceTransition m_replace;
};

// A glowing dot that says an activity is on.
struct StatusDot {
    static constexpr double diameter = 8;
    static constexpr double glowRadius = 5;

    // The dot centred in `frame`.
    static QRectF layout(const QRectF& frame);
    static void paint(QPainter& painter, const QRectF& dot, const QColor& color, bool glow);
};

// A level as a capsule: a faint track over the whole width and an accent fill from the leading
// edge. The fill follows its level with the content spring.
class LevelBar {
public:
    struct Layout {
        QRectF track;
        QRectF fill; // empty at level 0; never negative
    };
    static Layout layout(const QRectF& rect, double level);

    // The first level shows at once; later ones spring there.
    void setLevel(double level, double now);
    double level(double now) const { return m_level.value(now); }
    bool isAnimating(double now) const { return !m_level.isSettled(now); }
    void paint(QPainter& painter, const QRectF& rect, const Prefs& prefs, double now) const;

private:
    bool m_set = false;
    Spring m_level{contentSpring, 0, 1e-4};
};

// Artwork as a rounded square: the image cropped to fill it, or a placeholder note; a faint inner
// border; optionally a blurred glow of a colour behind it. A new image fades in over the old.
class ArtworkView {
public:
    static constexpr double fadeDuration = 0.3;

    struct Layout {
        QRectF tile;
        double radius = 0;
        bool placeholder = true;
        QRectF note;                // placeholder symbol, centred
        std::optional<Shadow> glow; // behind the tile, only with a glow colour
    };
    static Layout layout(const QRectF& tile, double radius, bool hasImage, std::optional<QColor> glow,
                         double dpr = 1);
    // The part of `source` that fills a square: the centred square crop.
    static QRect cropFor(QSize source);

    // Shows `image` (none when null); a different image (by identity) fades in over 0.3 s.
    void setImage(const QImage& image, double now);
    bool isAnimating(double now) const { return !m_fade.isSettled(now); }
    void paint(QPainter& painter, const QRectF& tile, double radius, std::optional<QColor> glow, double now);

private:
    struct Face {
        QImage image;   // the artwork as given; null for the placeholder
        QImage tile;    // rendered for the last size, radius and pixel ratio
        QSizeF tileFor; // size that tile was rendered at
        double radiusFor = -1;
        double dprFor = 0;
    };
    const QImage& tileOf(Face& face, const QRectF& tile, double radius, double dpr);

    bool m_set = false;
    Face m_current, m_previous;
    Tween m_fade{1};
};

// A number in monospaced digits whose changed digits roll upwards into place.
class RollingNumber {
public:
    // The first text shows at once; a different one rolls in with the content spring.
    void setText(const QString& text, double now);
    const QString& text() const { return m_text; }
    bool isAnimating(double now) const { return !m_roll.isSettled(now); }
    // Paints trailing-aligned in `frame`, centred vertically.
    void paint(QPainter& painter, const QRectF& frame, const QFont& font, const QColor& color,
               double now) const;

private:
    bool m_set = false;
    QString m_text, m_previous;
    Spring m_roll{contentSpring, 1, 1e-3};
};

} // namespace velmora
