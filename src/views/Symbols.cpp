/*
 * Turns SVG resources into tinted images and keeps both the loaded drawings and the rendered
 * pictures in one shared store. A request resolves its name to a Drawing, then reduces size, ratio
 * and variable value to whole numbers that go into the cache key; only a miss renders. Drawings
 * stay for the life of the store, while images are evicted by least recent use.
 */
#include "views/Symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>
#include <unordered_map>

namespace velmora::symbols {
namespace {

// Unlit layers of a variable symbol stay faintly visible, so the shape reads at every level.
constexpr double unlitOpacity = 0.3;
// A symbol is this much taller than the text it stands beside (the grid's 24 units carry margins).
constexpr double heightPerPoint = 1.3;
// Enough for every size, colour and level the notch shows at once, with room for fades.
constexpr int maxCachedImages = 512;

struct Drawing {
    QByteArray svg;
    QSizeF viewBox;
    int layers = 0;
};

// The pointer can stand for the name because drawings are never erased. The ratio is kept in
// hundredths, 1.25 as 125, and is needed beside the height since the image carries it.
struct Key {
    const Drawing* drawing;
    int height;
    QRgb color;
    int dpr100;
    int lit;
    friend bool operator==(const Key&, const Key&) = default;
};
size_t qHash(const Key& k, size_t seed = 0) {
    return qHashMulti(seed, quintptr(k.drawing), k.height, k.color, k.dpr100, k.lit);
}

struct Entry {
    QImage image;
    quint64 used = 0;
};

class Store {
public:
    static Store& shared() {
        static Store store;
        return store;
    }

    const Drawing* drawing(const QString& name) {
        const auto it = m_drawings.find(name);
        if (it != m_drawings.end()) return it->second.get();
        // A name is looked up once; unknown ones are remembered as such.
        std::unique_ptr<Drawing> d;
        QFile file(":/symbols/" + name + ".svg");
        if (!name.contains('/') && file.open(QIODevice::ReadOnly)) {
            d = std::make_unique<Drawing>();
            d->svg = file.readAll();
            QSvgRenderer renderer(d->svg);
            if (renderer.isValid()) {
                d->viewBox = renderer.viewBoxF().size();
                // Numbers must run from 1 without a gap: layer1, layer2 and layer4 count as 2. The
                // closing quote keeps layer1 from matching layer10.
                while (d->svg.contains("id=\"layer" + QByteArray::number(d->layers + 1) + '"'))
                    ++d->layers;
            } else {
                d.reset();
            }
        }
        const Drawing* out = d.get();
        m_drawings.emplace(name, std::move(d));
        return out;
    }

    // The reference points into the hash, so a later insertion or eviction may invalidate it; copy
    // the image before asking for another.
    const QImage& image(const Drawing* d, int height, const QColor& color, double dpr, int lit) {
        const Key key{d, height, color.rgba(), int(std::lround(dpr * 100)), lit};
        ++m_clock;
        if (auto it = m_images.find(key); it != m_images.end()) {
            it->used = m_clock;
            return it->image;
        }
        // Evicting before the insertion keeps the new entry out of the search and the cache at its
        // limit.
        if (m_images.size() >= maxCachedImages) evictOldest();
        Entry& e = m_images[key];
        e.used = m_clock;
        e.image = render(*d, height, color, dpr, lit);
        return e.image;
    }

    int size() const { return int(m_images.size()); }

private:
    static QImage render(const Drawing& d, int height, const QColor& color, double dpr, int lit) {
        QByteArray svg = d.svg;
        // With 3 layers and lit 1, layers 2 and 3 gain the reduced opacity in this copy of the
        // SVG; the stored text stays as loaded.
        for (int layer = lit + 1; layer <= d.layers; ++layer) {
            const QByteArray id = "id=\"layer" + QByteArray::number(layer) + '"';
            svg.replace(id, id + " opacity=\"" + QByteArray::number(unlitOpacity) + '"');
        }
        QSvgRenderer renderer(svg);
        const int width = std::max(1, int(std::lround(d.viewBox.width() / d.viewBox.height() * height)));
        QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            renderer.render(&p, QRectF(0, 0, width, height));
            // The drawings are black; the colour replaces it and keeps each pixel's coverage.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(img.rect(), color);
        }
        // Set last, because a ratio on the image would scale the painter, and the drawing above
        // counts in device pixels.
        img.setDevicePixelRatio(dpr);
        return img;
    }

    void evictOldest() {
        auto oldest = m_images.begin();
        for (auto it = m_images.begin(); it != m_images.end(); ++it)
            if (it->used < oldest->used) oldest = it;
        m_images.erase(oldest);
    }

    std::unordered_map<QString, std::unique_ptr<Drawing>> m_drawings;
    QHash<Key, Entry> m_images;
    quint64 m_clock = 0;
};

double sanitizedDpr(double dpr) {
    return std::isfinite(dpr) && dpr > 0 ? std::min(dpr, 8.0) : 1.0;
}

} // namespace

bool exists(const QString& name) {
    return Store::shared().drawing(name) != nullptr;
}

int pixelHeight(double pointSize, double dpr) {
    if (!std::isfinite(pointSize) || pointSize <= 0) return 1;
    // 11 points at ratio 2 give 11 * 1.3 * 2 = 28.6, so 29 pixels.
    return std::clamp(int(std::lround(pointSize * heightPerPoint * sanitizedDpr(dpr))), 1, 1024);
}

QSizeF size(const QString& name, double pointSize, double dpr) {
    const Drawing* d = Store::shared().drawing(name);
    if (!d) return {};
    dpr = sanitizedDpr(dpr);
    const int h = pixelHeight(pointSize, dpr);
    // Must round as render() does, or the reported size would differ from the image's. A square
    // drawing 29 pixels high at ratio 2 measures 14.5 points each way.
    const int w = std::max(1, int(std::lround(d->viewBox.width() / d->viewBox.height() * h)));
    return QSizeF(w / dpr, h / dpr);
}

int variableLayers(const QString& name) {
    const Drawing* d = Store::shared().drawing(name);
    return d ? d->layers : 0;
}

int litLayers(const QString& name, double value) {
    const int n = variableLayers(name);
    if (n == 0 || !(value > 0)) return 0;
    if (value >= 1) return n;
    // Three layers at 0.34 give 1.02 and light 2. The small subtraction keeps a product that
    // rounding put just above a whole number from lighting one more.
    return std::clamp(int(std::ceil(value * n - 1e-9)), 1, n);
}

QImage image(const QString& name, double pointSize, const QColor& color, double dpr, double variableValue) {
    Store& store = Store::shared();
    const Drawing* d = store.drawing(name);
    if (!d) return {};
    dpr = sanitizedDpr(dpr);
    // Passing the layer count instead of the value lets 0.4 and 0.6 of a three-layer symbol, which
    // both light 2, share one image.
    return store.image(d, pixelHeight(pointSize, dpr), color, dpr, litLayers(name, variableValue));
}

int cachedImages() {
    return Store::shared().size();
}

} // namespace velmora::symbols
