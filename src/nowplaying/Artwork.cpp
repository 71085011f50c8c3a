#include "nowplaying/Artwork.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace velmora {
namespace {

// The format named by the data's first bytes, for the common cover formats; empty when unknown.
// Without a format, Qt asks every image plugin installed whether it can read the data (loading
// each one and the libraries it needs, a megabyte or more kept for the life of the process).
QByteArray sniffedFormat(const QByteArray& data) {
    const auto starts = [&data](std::string_view magic, qsizetype at = 0) {
        return data.size() >= at + qsizetype(magic.size()) &&
               std::string_view(data.constData() + at, magic.size()) == magic;
    };
    if (starts("\x89PNG\r\n\x1a\n")) return "png";
    if (starts("\xff\xd8\xff")) return "jpeg";
    if (starts("GIF87a") || starts("GIF89a")) return "gif";
    if (starts("RIFF") && starts("WEBP", 8)) return "webp";
    if (starts("BM")) return "bmp";
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return "tiff";
    return {};
}

constexpr signed char kSkip = -1;
constexpr signed char kPad = -2;

constexpr std::array<signed char, 256> makeAlphabet() {
    std::array<signed char, 256> table{};
    for (auto& v : table)
        v = kSkip;
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = char(i);
        table['a' + i] = char(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        table['0' + i] = char(52 + i);
    table['+'] = 62;
    table['/'] = 63;
    table['='] = kPad;
    return table;
}
constexpr auto kAlphabet = makeAlphabet();

// RGB to the standard HSV model, all components in 0…1.
struct Hsv {
    double h, s, v;
};
Hsv toHsv(double r, double g, double b) {
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;
    Hsv out{0, max > 0 ? delta / max : 0, max};
    if (delta > 0) {
        double h;
        if (max == r)
            h = (g - b) / delta;
        else if (max == g)
            h = 2 + (b - r) / delta;
        else
            h = 4 + (r - g) / delta;
        h /= 6;
        out.h = h < 0 ? h + 1 : h;
    }
    return out;
}

// `size` scaled so that its longer side is at most maxArtworkPixels (never up).
QSize thumbnailSize(QSize size) {
    const int longer = std::max(size.width(), size.height());
    if (longer <= maxArtworkPixels) return size;
    const double scale = double(maxArtworkPixels) / longer;
    return QSize(std::max(1, int(std::lround(size.width() * scale))),
                 std::max(1, int(std::lround(size.height() * scale))));
}

} // namespace

std::optional<QByteArray> decodeBase64(QStringView text) {
    QByteArray out;
    out.reserve(text.size() / 4 * 3 + 3);
    quint32 bits = 0;
    int count = 0;   // alphabet characters in the current group of four
    int padding = 0; // '=' seen; only more padding and skipped characters may follow
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const signed char v = c < 256 ? kAlphabet[c] : kSkip;
        if (v == kSkip) continue;
        if (v == kPad) {
            ++padding;
            continue;
        }
        if (padding > 0) return std::nullopt;
        bits = (bits << 6) | quint32(v);
        if (++count == 4) {
            out.append(char(bits >> 16));
            out.append(char(bits >> 8));
            out.append(char(bits));
            bits = 0;
            count = 0;
        }
    }
    // A last group of two or three characters must be completed by exactly two or one '='.
    switch (count) {
    case 0:
        if (padding != 0) return std::nullopt;
        break;
    case 2:
        if (padding != 2) return std::nullopt;
        out.append(char(bits >> 4));
        break;
    case 3:
        if (padding != 1) return std::nullopt;
        out.append(char(bits >> 10));
        out.append(char(bits >> 2));
        break;
    default:
        return std::nullopt;
    }
    return out;
}

std::optional<DecodedArtwork> decodeArtwork(QStringView text) {
    const auto bytes = decodeBase64(text);
    if (!bytes || bytes->isEmpty()) return std::nullopt;

    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = sniffedFormat(*bytes);
    QImageReader reader(&buffer, format);
    // With a format named, only its reader is asked (Qt asks every plugin otherwise, even then).
    if (!format.isEmpty()) reader.setAutoDetectImageFormat(false);
    // The file's orientation is applied after the scaled decode, so the size below is in the stored
    // orientation; the cap is on the longer side either way.
    reader.setAutoTransform(true);
    // Only JPEG's reader is given the size: it decodes straight to a smaller size. The others
    // (PNG among them) would decode whole and scale in the file's own pixel format, and Qt's
    // scaling of palette and 1-bit images loses their colours; they are scaled here, in 32-bit
    // colour.
    const QSize stored = reader.size();
    if (stored.isValid() && format == "jpeg") reader.setScaledSize(thumbnailSize(stored));
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (const QSize size = thumbnailSize(image.size()); size != image.size())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull()) return std::nullopt;
    image.setDevicePixelRatio(1);
    return DecodedArtwork{image, computeTint(image)};
}

std::optional<QColor> computeTint(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    // Area-averaging downscale of the premultiplied pixels onto nothing, so that transparent areas
    // count as black.
    const QImage small = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             .scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (small.isNull() || small.width() != 8 || small.height() != 8) return std::nullopt;

    double sumW = 0, sumR = 0, sumG = 0, sumB = 0;
    for (int y = 0; y < 8; ++y) {
        const uchar* px = small.constScanLine(y);
        for (int x = 0; x < 8; ++x, px += 4) {
            const double r = px[0] / 255.0, g = px[1] / 255.0, b = px[2] / 255.0;
            const double w = std::max({r, g, b}) - std::min({r, g, b}) + 0.15;
            sumW += w;
            sumR += r * w;
            sumG += g * w;
            sumB += b * w;
        }
    }
    const Hsv mean = toHsv(sumR / sumW, sumG / sumW, sumB / sumW);
    if (mean.s > 0.12)
        return QColor::fromHsvF(float(mean.h), float(std::min(mean.s * 1.35, 1.0)),
                                float(std::max(mean.v, 0.8)), 1.0f);
    return QColor::fromRgbF(0.92f, 0.92f, 0.92f, 1.0f);
}

} // namespace velmora
