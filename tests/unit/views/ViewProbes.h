#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

namespace velmora::test {

// A transparent canvas of `size` points at `dpr`, the way a panel paints.
inline QImage canvas(QSizeF size, double dpr = 1) {
    QImage img(int(std::lround(size.width() * dpr)), int(std::lround(size.height() * dpr)),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    return img;
}

// The pixel under a point given in points.
inline QColor probe(const QImage& img, QPointF point) {
    const double dpr = img.devicePixelRatio();
    return img.pixelColor(int(point.x() * dpr), int(point.y() * dpr));
}

// Sum of alpha over a rectangle given in points: how much ink lies there.
inline double inkIn(const QImage& img, QRectF rect) {
    const double dpr = img.devicePixelRatio();
    const QRect px = QRectF(rect.topLeft() * dpr, rect.size() * dpr).toAlignedRect() & img.rect();
    double sum = 0;
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x)
            sum += qAlpha(img.pixel(x, y)) / 255.0;
    return sum;
}

// Saves the image under $VELMORA_VIEWS_DUMP when it is set, to look at what a test painted.
inline void dump(const QImage& img, const QString& name) {
    const QString dir = qEnvironmentVariable("VELMORA_VIEWS_DUMP");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    img.save(dir + "/" + name + ".png");
}

} // namespace velmora::test
