/*
 * Turns a shape's coverage into a blurred, coloured halo image and keeps it, so later frames only
 * draw it. A request is sanitized and reduced to an integer key; on a miss the shape is drawn into
 * a padded 8-bit image, blurred by three box passes each way, coloured and stored. Both paintGlow
 * functions use the one shared cache. The returned references point into its hash, so each must be
 * used before the next cache call.
 */
#include "views/Glow.h"
#include "views/Style.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <vector>

namespace velmora {
namespace {

// Enough for the halos of every view and level-bar width at once.
constexpr int maxSprites = 256;

// All measures are integers, so equality and hashing are exact. The corner is in device pixels,
// while radius100 holds the blur radius before scaling by the pixel ratio, which has its own
// field. source is 0 for rectangles and the image's cache key for masks.
struct Key {
    int kind; // 0 rounded rectangle, 1 image mask
    qint64 source;
    int width, height, corner100; // device pixels; corner in hundredths of a pixel
    QRgb color;
    int radius100;
    int dpr100;
    friend bool operator==(const Key&, const Key&) = default;
};
size_t qHash(const Key& k, size_t seed = 0) {
    return qHashMulti(seed, k.kind, k.source, k.width, k.height, k.corner100, k.color, k.radius100, k.dpr100);
}

int hundredths(double v) {
    return int(std::lround(v * 100));
}

// A ratio that is NaN, infinite, zero or negative becomes 1, since later code divides by it; large
// ones stop at 8 to bound the sprite's size.
double sanitizedDpr(double dpr) {
    return std::isfinite(dpr) && dpr > 0 ? std::min(dpr, 8.0) : 1.0;
}

// A blur radius is twice the Gaussian's standard deviation, as shadow radii are usually meant.
double sigmaPixels(double radius, double dpr) {
    return radius / 2 * dpr;
}

// The margin has to hold the blur's whole reach, or the halo would be cut off square. A sigma of 8
// gives 25 pixels, while its three boxes reach 7 + 7 + 8 = 22.
int paddingPixels(double sigma) {
    return int(std::ceil(3 * sigma)) + 1;
}

// Turns blurred coverage into the halo's colour.
void colourize(const QImage& alpha8, const QColor& color, double dpr, QPointF offset, GlowSprite& out) {
    QImage img(alpha8.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb c = color.rgba();
    const int ca = qAlpha(c);
    for (int y = 0; y < img.height(); ++y) {
        const uchar* a = alpha8.constScanLine(y);
        auto* px = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int alpha = a[x] * ca / 255;
            px[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), alpha));
        }
    }
    img.setDevicePixelRatio(dpr);
    out.image = img;
    out.offset = offset;
}

// Box sizes whose three passes approximate a Gaussian of the given deviation.
std::array<int, 3> boxesFor(double sigma) {
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    // An odd width has a centre pixel, so the box spreads evenly to both sides and the image
    // doesn't shift.
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    // How many of the three passes take the smaller box, so that their variances add up close to
    // sigma squared. For sigma 8, ideal is about 16.03, lower 15 and upper 17; m rounds 1.5 to 2,
    // giving 15, 15 and 17.
    const double m = std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[i] = i < m ? lower : upper;
    return sizes;
}

// One running-sum box pass along rows (step 1) or columns (step = stride).
void boxPass(std::vector<float>& src, std::vector<float>& dst, int count, int length, int step, int lineStep,
             int half) {
    const float scale = 1.0f / float(2 * half + 1);
    for (int line = 0; line < count; ++line) {
        const int base = line * lineStep;
        float sum = 0;
        // Primes the sum with the window of index -1, so the loop below only adds one sample and
        // drops one. Samples outside the line count as zero.
        for (int i = -half - 1; i < half; ++i)
            if (i >= 0 && i < length) sum += src[base + i * step];
        for (int i = 0; i < length; ++i) {
            const int add = i + half, drop = i - half - 1;
            if (add < length) sum += src[base + add * step];
            if (drop >= 0) sum -= src[base + drop * step];
            dst[base + i * step] = sum * scale;
        }
    }
    // Leaves the result in src, so passes chain with the same arguments and dst is only scratch.
    std::swap(src, dst);
}

} // namespace

struct GlowCache::Store {
    struct Entry {
        GlowSprite sprite;
        quint64 used = 0;
    };
    QHash<Key, Entry> sprites;
    quint64 clock = 0;
    int largeHolds = 0;

    // Advances the clock on a miss too, so the insert that follows stamps its sprite as the
    // newest.
    GlowSprite* find(const Key& key) {
        ++clock;
        const auto it = sprites.find(key);
        if (it == sprites.end()) return nullptr;
        it->used = clock;
        return &it->sprite;
    }
    // Makes room first when full, by a scan for the entry with the smallest stamp, then returns an
    // empty sprite for the caller to fill. Called right after a missed find with the same key.
    GlowSprite& insert(const Key& key) {
        if (sprites.size() >= maxSprites) {
            auto oldest = sprites.begin();
            for (auto it = sprites.begin(); it != sprites.end(); ++it)
                if (it->used < oldest->used) oldest = it;
            sprites.erase(oldest);
        }
        Entry& e = sprites[key];
        e.used = clock;
        return e.sprite;
    }
};

GlowCache::GlowCache() : d(new Store) {}
GlowCache::~GlowCache() {
    delete d;
}

GlowCache& GlowCache::shared() {
    static GlowCache cache;
    return cache;
}

int GlowCache::size() const {
    return int(d->sprites.size());
}
qsizetype GlowCache::bytes() const {
    qsizetype sum = 0;
    for (const auto& e : d->sprites)
        sum += e.sprite.image.sizeInBytes();
    return sum;
}
void GlowCache::clear() {
    d->sprites.clear();
}
GlowCache::LargeHold::LargeHold() {
    ++shared().d->largeHolds;
}

GlowCache::LargeHold::~LargeHold() {
    --shared().d->largeHolds;
}

bool GlowCache::largeHeld() const {
    return d->largeHolds > 0;
}

// A sprite of exactly `bytes` stays. This doesn't ask largeHeld itself, so the caller has to
// decide whether a hold forbids it.
void GlowCache::releaseLarger(qsizetype bytes) {
    d->sprites.removeIf([bytes](const auto& it) { return it.value().sprite.image.sizeInBytes() > bytes; });
}

namespace {
// Blurs one channel of `bytesPerPixel`-sized pixels at `offset` in place.
void blurChannel(QImage& img, int bytesPerPixel, int offset, double sigma) {
    const int w = img.width(), h = img.height();
    // Floats keep the fractions between the six passes; rounding happens once, when the channel is
    // written back.
    std::vector<float> a(size_t(w) * h), b(a.size());
    for (int y = 0; y < h; ++y) {
        const uchar* line = img.constScanLine(y);
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = line[x * bytesPerPixel + offset];
    }
    for (int box : boxesFor(sigma)) {
        const int half = (box - 1) / 2;
        boxPass(a, b, h, w, 1, w, half);
        boxPass(a, b, w, h, w, 1, half);
    }
    for (int y = 0; y < h; ++y) {
        uchar* line = img.scanLine(y);
        // The running sum can drift slightly out of range, so each value is clamped before it is
        // narrowed to a byte.
        for (int x = 0; x < w; ++x)
            line[x * bytesPerPixel + offset] = uchar(std::clamp(std::lround(a[size_t(y) * w + x]), 0L, 255L));
    }
}
} // namespace

void GlowCache::blurAlpha(QImage& img, double sigma) {
    // Written as a negation so that a NaN sigma also returns early. At 0.2 pixels or less the
    // shape stays sharp.
    if (img.format() != QImage::Format_Alpha8 || !(sigma > 0.2) || img.isNull()) return;
    blurChannel(img, 1, 0, sigma);
}

void blurImage(QImage& img, double sigma) {
    if (img.format() != QImage::Format_ARGB32_Premultiplied || !(sigma > 0.2) || img.isNull()) return;
    // Premultiplied channels blur independently and stay premultiplied.
    for (int c = 0; c < 4; ++c)
        blurChannel(img, 4, c, sigma);
}

namespace {
double sanitizedRadius(double radius) {
    return std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, 200.0);
}
double sanitizedCorner(double cornerRadius) {
    return std::clamp(std::isfinite(cornerRadius) ? cornerRadius : 0.0, 0.0, 2048.0);
}
} // namespace

int GlowCache::roundedRectEnds(double cornerRadius, double radius, double dpr) {
    dpr = sanitizedDpr(dpr);
    // The shape's columns are all alike past its corners; the blur's three box passes along the
    // rows then mix each column with its neighbours up to the sum of their half widths.
    int reach = 0;
    const double sigma = sigmaPixels(sanitizedRadius(radius), dpr);
    // The same limit as in blurAlpha, which does nothing below it. With a corner of 4, a radius of
    // 8 and a ratio of 2, the boxes reach 22 pixels and the corner takes 8, so the ends are 30.
    if (sigma > 0.2)
        for (int box : boxesFor(sigma))
            reach += (box - 1) / 2;
    return int(std::ceil(sanitizedCorner(cornerRadius) * dpr)) + reach;
}

const GlowSprite& GlowCache::roundedRect(QSizeF size, double cornerRadius, const QColor& color, double radius,
                                         double dpr) {
    dpr = sanitizedDpr(dpr);
    const int w = std::clamp(int(std::lround(size.width() * dpr)), 0, 4096);
    const int h = std::clamp(int(std::lround(size.height() * dpr)), 0, 4096);
    radius = sanitizedRadius(radius);
    cornerRadius = sanitizedCorner(cornerRadius);
    const Key key{
        0, 0, w, h, hundredths(cornerRadius * dpr), color.rgba(), hundredths(radius), hundredths(dpr)};
    if (GlowSprite* hit = d->find(key)) return *hit;

    GlowSprite& sprite = d->insert(key);
    const double sigma = sigmaPixels(radius, dpr);
    const int pad = paddingPixels(sigma);
    QImage alpha(w + 2 * pad, h + 2 * pad, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const double r = std::min(cornerRadius * dpr, std::min(w, h) / 2.0);
        p.drawRoundedRect(QRectF(pad, pad, w, h), r, r);
    }
    blurAlpha(alpha, sigma);
    // The shape starts pad pixels inside the image, so the offset is minus that in points: 25
    // pixels at a ratio of 2 gives -12.5.
    colourize(alpha, color, dpr, QPointF(-pad / dpr, -pad / dpr), sprite);
    return sprite;
}

const GlowSprite& GlowCache::mask(const QImage& source, const QColor& color, double radius) {
    const double dpr = sanitizedDpr(source.devicePixelRatio());
    radius = sanitizedRadius(radius);
    // The cache key stands for the pixels, which are never compared; a copy sharing the same data
    // finds the same sprite.
    const Key key{1, source.cacheKey(), source.width(),     source.height(),
                  0, color.rgba(),      hundredths(radius), hundredths(dpr)};
    if (GlowSprite* hit = d->find(key)) return *hit;

    GlowSprite& sprite = d->insert(key);
    const double sigma = sigmaPixels(radius, dpr);
    const int pad = paddingPixels(sigma);
    QImage alpha(source.width() + 2 * pad, source.height() + 2 * pad, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        QImage plain = source;
        // With a ratio of 1 the copy is drawn pixel for pixel; the source keeps its own ratio.
        plain.setDevicePixelRatio(1);
        p.drawImage(QPoint(pad, pad), plain);
    }
    blurAlpha(alpha, sigma);
    colourize(alpha, color, dpr, QPointF(-pad / dpr, -pad / dpr), sprite);
    return sprite;
}

namespace {
void drawSprite(QPainter& painter, const GlowSprite& sprite, QPointF topLeft, double opacity) {
    const double old = painter.opacity();
    painter.setOpacity(old * opacity);
    painter.drawImage(topLeft + sprite.offset, sprite.image);
    painter.setOpacity(old);
}
} // namespace

void paintGlow(QPainter& painter, const QRectF& rect, double cornerRadius, const Shadow& shadow) {
    if (!shadow.isVisible() || rect.isEmpty()) return;
    const double dpr = sanitizedDpr(devicePixelRatioOf(painter));
    GlowCache& cache = GlowCache::shared();
    const int ends = GlowCache::roundedRectEnds(cornerRadius, shadow.radius, dpr);
    const int core = 2 * ends + 1; // device pixels: one column alike in the middle
    const int width = int(std::lround(rect.width() * dpr));
    if (width <= core || width > 4096) {
        drawSprite(painter, cache.roundedRect(rect.size(), cornerRadius, shadow.color, shadow.radius, dpr),
                   rect.topLeft(), shadow.opacity);
        return;
    }
    // The width asked for doesn't depend on the bar's length, so bars that differ only in that
    // share a key.
    const GlowSprite& sprite =
        cache.roundedRect(QSizeF(core / dpr, rect.height()), cornerRadius, shadow.color, shadow.radius, dpr);
    // Its ends as they are, and its middle column stretched over the rest of the length.
    const QImage& image = sprite.image;
    const int side = int(std::lround(-sprite.offset.x() * dpr)) + ends; // columns left of the middle one
    const double left = rect.left() + sprite.offset.x(), top = rect.top() + sprite.offset.y();
    const double height = image.height() / dpr;
    // The middle column stands for itself and for the columns the short sprite lacks. With ends of
    // 30 and a bar of 400 pixels, core is 61 and the column covers 340; the two sides of 55 make
    // it 450, the bar plus 25 of padding at each end.
    const double stretched = double(width - core + 1) / dpr;
    const double old = painter.opacity();
    painter.setOpacity(old * shadow.opacity);
    painter.drawImage(QRectF(left, top, side / dpr, height), image, QRectF(0, 0, side, image.height()));
    painter.drawImage(QRectF(left + side / dpr, top, stretched, height), image,
                      QRectF(side, 0, 1, image.height()));
    painter.drawImage(QRectF(left + side / dpr + stretched, top, (image.width() - side - 1) / dpr, height), image,
                      QRectF(side + 1, 0, image.width() - side - 1, image.height()));
    painter.setOpacity(old);
}

void paintGlow(QPainter& painter, const QImage& source, QPointF topLeft, const Shadow& shadow) {
    if (!shadow.isVisible() || source.isNull()) return;
    drawSprite(painter, GlowCache::shared().mask(source, shadow.color, shadow.radius), topLeft,
               shadow.opacity);
}

} // namespace velmora
