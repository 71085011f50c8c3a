#pragma once

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QString>

namespace velmora::test {

// An image file of `image` in `format`, as base64 text the way the adapter sends artwork.
inline QString
artworkText(const QImage& image, const char* format = "png",
            QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    writer.setQuality(95);
    writer.write(image);
    return QString::fromLatin1(buffer.data().toBase64());
}

inline QImage solidImage(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace velmora::test
