#pragma once

#include <QRectF>
#include <QSizeF>

#include <cmath>

namespace velmora {

// The closed notch's row: left wing, a transparent spacer as wide as the hardware notch, right
// wing, all as tall as the notch, in the row's own coordinates (origin at its top-left).
struct WingRow {
    static constexpr double padding = 12;

    QRectF left, notch, right;

    static WingRow make(QSizeF notchSize, double leftWidth, double rightWidth) {
        const double h = notchSize.height();
        return {QRectF(0, 0, leftWidth, h), QRectF(leftWidth, 0, notchSize.width(), h),
                QRectF(leftWidth + notchSize.width(), 0, rightWidth, h)};
    }
    QSizeF size() const { return {right.right(), left.height()}; }
    // Content of `size` after the left wing's leading padding, centred vertically.
    QRectF leading(QSizeF content) const {
        return {left.left() + padding, left.center().y() - content.height() / 2, content.width(),
                content.height()};
    }
    // Content of `size` before the right wing's trailing padding, centred vertically.
    QRectF trailing(QSizeF content) const {
        return {right.right() - padding - content.width(), right.center().y() - content.height() / 2,
                content.width(), content.height()};
    }
};

// The rectangle moved so its top-left lies on a device pixel: images drawn there stay sharp.
inline QRectF snapped(const QRectF& r, double dpr) {
    return {std::round(r.left() * dpr) / dpr, std::round(r.top() * dpr) / dpr, r.width(), r.height()};
}

} // namespace velmora
