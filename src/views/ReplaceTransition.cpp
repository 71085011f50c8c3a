#include "views/ReplaceTransition.h"

#include "views/Glow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

QImage ReplaceTransition::capture(const QRectF& rect, double dpr,
                                  const std::function<void(QPainter&)>& paint) {
    const QSize px(std::max(1, int(std::ceil(rect.width() * dpr))),
                   std::max(1, int(std::ceil(rect.height() * dpr))));
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.translate(-rect.topLeft());
    paint(p);
    return img;
}

namespace {

// Half the size, each pixel the mean of four: premultiplied channels average as they are.
QImage halved(const QImage& img) {
    QImage out(std::max(1, img.width() / 2), std::max(1, img.height() / 2),
               QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(img.constScanLine(std::min(2 * y, img.height() - 1)));
        const auto* b =
            reinterpret_cast<const QRgb*>(img.constScanLine(std::min(2 * y + 1, img.height() - 1)));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int x0 = 2 * x, x1 = std::min(2 * x + 1, img.width() - 1);
            const auto mean = [&](int shift) {
                return (((a[x0] >> shift) & 0xff) + ((a[x1] >> shift) & 0xff) + ((b[x0] >> shift) & 0xff) +
                        ((b[x1] >> shift) & 0xff) + 2) /
                       4;
            };
            o[x] = QRgb(mean(24) << 24 | mean(16) << 16 | mean(8) << 8 | mean(0));
        }
    }
    return out;
}

// `picture` blurred with `radius` points, grown by the blur's reach on every side and centred as
// before. A blurred picture has no fine detail to keep: it is halved while the blur stays at a
// pixel or more, so a change at 3× costs little more than one at 1×. (Our own halving:
// Qt's smooth scaling hands the rows to worker threads, which a busy machine leaves waiting.)
QImage blurredPicture(const QImage& picture, double radius) {
    const double sigmaPoints = radius / 2;
    double dpr = picture.devicePixelRatio();
    QImage plain = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    while (dpr / 2 * sigmaPoints >= 1 && plain.width() > 1 && plain.height() > 1) {
        plain = halved(plain);
        dpr /= 2;
    }
    const double sigma = sigmaPoints * dpr;
    const int pad = int(std::ceil(3 * sigma));
    QImage padded(plain.width() + 2 * pad, plain.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    padded.fill(Qt::transparent);
    for (int y = 0; y < plain.height(); ++y)
        std::memcpy(padded.scanLine(y + pad) + pad * 4, plain.constScanLine(y), size_t(plain.width()) * 4);
    blurImage(padded, sigma);
    padded.setDevicePixelRatio(dpr);
    return padded;
}

} // namespace

void ReplaceTransition::start(const QImage& leaving, const QRectF& rect, double now, const Config& config) {
    m_active = true;
    m_config = config;
    m_rect = rect;
    m_levels = {leaving, QImage(), QImage()};
    m_entering = QImage();
    // Blurred once here, so the frames of the transition only draw images.
    if (config.blurRadius > 0 && !leaving.isNull())
        for (int i = 1; i < 3; ++i)
            m_levels[size_t(i)] = blurredPicture(leaving, config.blurRadius * i / 2);
    m_progress = Spring(config.spring, 0, 1e-3);
    m_progress.setTarget(1, now);
}

void ReplaceTransition::setEntering(const QImage& entering, const QRectF& rect) {
    if (!m_active || m_config.blurRadius <= 0 || entering.isNull()) return;
    m_entering = blurredPicture(entering, m_config.blurRadius);
    m_enteringRect = rect;
}

void ReplaceTransition::finish() {
    // Called on every frame once done: nothing to let go a second time.
    if (!m_active && m_entering.isNull() && m_levels[0].isNull()) return;
    m_active = false;
    m_levels = {};
    m_entering = QImage();
}

void ReplaceTransition::paintLeaving(QPainter& painter, double now) const {
    if (!isActive(now) || m_levels[0].isNull()) return;
    const double p = std::clamp(progress(now), 0.0, 1.0);
    const double opacity = std::pow(1 - p, m_config.fadePower);
    if (opacity <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF c = m_rect.center();
    const QPointF anchor = m_config.scalesFromTop ? QPointF(c.x(), m_rect.top()) : c;
    const double scale = 1 + (m_config.leavingScale - 1) * p;
    painter.translate(anchor.x(), anchor.y() + m_config.offsetY * p);
    painter.scale(scale, scale);
    painter.translate(-anchor);
    const double base = painter.opacity();
    const auto draw = [&](const QImage& img, double share) {
        if (share <= 0 || img.isNull()) return;
        const QSizeF size = QSizeF(img.size()) / img.devicePixelRatio();
        painter.setOpacity(base * opacity * share);
        painter.drawImage(QRectF(c - QPointF(size.width(), size.height()) / 2, size), img);
    };
    if (m_levels[1].isNull()) {
        draw(m_levels[0], 1);
    } else {
        const double level = p * 2;
        const int i = std::min(1, int(level));
        const double frac = level - i;
        draw(m_levels[size_t(i)], 1 - frac);
        draw(m_levels[size_t(i + 1)], frac);
    }
    painter.restore();
}

void ReplaceTransition::beginEntering(QPainter& painter, const QPointF& anchor, double now) const {
    painter.save();
    if (!isActive(now)) return;
    const double p = std::clamp(progress(now), 0.0, 1.0);
    const double scale = m_config.enteringScale + (1 - m_config.enteringScale) * p;
    painter.translate(anchor.x(), anchor.y() - m_config.offsetY * (1 - p));
    painter.scale(scale, scale);
    painter.translate(-anchor);
    const double presence = painter.opacity() * std::pow(p, m_config.fadePower);
    if (m_entering.isNull()) {
        painter.setOpacity(presence);
        return;
    }
    // Blurred at first, sharpening into the live drawing as the change goes on.
    painter.setOpacity(presence * (1 - p));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = QSizeF(m_entering.size()) / m_entering.devicePixelRatio();
    painter.drawImage(QRectF(m_enteringRect.center() - QPointF(size.width(), size.height()) / 2, size),
                      m_entering);
    painter.setOpacity(presence * p);
}

} // namespace velmora
