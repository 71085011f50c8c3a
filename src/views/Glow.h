#pragma once

#include "views/Style.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace velmora {

// A blurred halo image and where it sits: its top-left is the shape's top-left plus `offset`.
struct GlowSprite {
    QImage image; // premultiplied, carries its device pixel ratio
    QPointF offset;
};

// Halo sprites rendered once per shape, colour, blur radius and device pixel ratio and kept, so
// a frame only draws images and never blurs. Least recently used sprites go first once the cache
// is full. Main thread only.
class GlowCache {
public:
    static GlowCache& shared();

    // The halo of a rounded rectangle (bars, dots, capsules, tiles). The size is taken to whole
    // device pixels. The reference is valid until the next call.
    const GlowSprite& roundedRect(QSizeF size, double cornerRadius, const QColor& color, double radius,
                                  double dpr);
    // How far, in device pixels from either end of a rounded rectangle, its halo's columns still
    // differ: beyond that, along a long bar, every column of the halo is the same.
    static int roundedRectEnds(double cornerRadius, double radius, double dpr);
    // The halo of an image's coverage (a symbol), keyed by the image's identity; the image must
    // be a cached one that lives on (as symbols' images do).
    const GlowSprite& mask(const QImage& source, const QColor& color, double radius);

    int size() const;
    // Bytes held by the sprites' images.
    qsizetype bytes() const;
    void clear();
    // Lets go of the sprites larger than `bytes` (the open player's shadow and artwork glow), which
    // are remade when next drawn.
    void releaseLarger(qsizetype bytes);

    // Held by each panel that shows the open player: while any hold lives, the large sprites are
    // still drawn and must stay. Counting holds here, not in the panels, keeps the count exact
    // however a panel opens, closes or goes.
    class LargeHold {
    public:
        LargeHold();
        ~LargeHold();
        LargeHold(const LargeHold&) = delete;
        LargeHold& operator=(const LargeHold&) = delete;
    };
    bool largeHeld() const;

    // Blurs the alpha of an 8-bit image in place, with a Gaussian of standard deviation `sigma` pixels.
    static void blurAlpha(QImage& alpha8, double sigma);

private:
    GlowCache();
    ~GlowCache();
    struct Store;
    Store* d;
};

// Blurs a premultiplied ARGB image in place, with a Gaussian of standard deviation `sigma` pixels.
void blurImage(QImage& argb, double sigma);

// Paints the halo of a rounded rectangle as `shadow` says; nothing when it is invisible. A long
// one is drawn from the halo of a short one with its middle column stretched, so bars that change
// length (a scrubber, a level) keep one sprite, not one for every length they have shown.
void paintGlow(QPainter& painter, const QRectF& rect, double cornerRadius, const Shadow& shadow);
// Paints the halo of a cached image (a symbol) drawn with its top-left at `topLeft`.
void paintGlow(QPainter& painter, const QImage& source, QPointF topLeft, const Shadow& shadow);

} // namespace velmora
