#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QStringView>

#include <optional>

namespace velmora {

// Artwork as the adapter sends it: base64 text of an image file.
struct DecodedArtwork {
    QImage image;               // at most maxArtworkPixels on its longer side, orientation applied
    std::optional<QColor> tint; // none when no tint could be computed
};

inline constexpr int maxArtworkPixels = 300;

// Standard base64 (RFC 4648) that skips characters outside the alphabet (line breaks, spaces) and
// rejects any other malformation: padding that is missing, misplaced or too long.
std::optional<QByteArray> decodeBase64(QStringView text);

// The image in `text`, decoded straight to a thumbnail (never upscaled), with its tint; none when
// the text is not base64 or not an image.
std::optional<DecodedArtwork> decodeArtwork(QStringView text);

// A colour to tint music UI with, from the weighted mean of an 8 × 8 rasterisation: saturated
// pixels count more, so a small coloured area on a plain background still gives its colour. A
// greyish mean gives a light neutral grey. None when the image cannot be rasterised.
std::optional<QColor> computeTint(const QImage& image);

} // namespace velmora
