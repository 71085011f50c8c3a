#include "views/ReplaceTransition.h"

#include "views/Glow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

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

void ReplaceTransition::start(const QImage& leaving, const QRectF& rect, double now, const Config& config) {
    m_active = true;
    m_config = config;
    m_rect = rect;
    m_levels = {leaving, QImage(), QImage()};
    if (config.blurRadius > 0 && !leaving.isNull()) {
        // Blurred once here, so the frames of the transition only draw images.
        const double dpr = leaving.devicePixelRatio();
        for (int i = 1; i < 3; ++i) {
            const double sigma = config.blurRadius * i / 2 / 2 * dpr;
            const int pad = int(std::ceil(3 * sigma));
            QImage padded(leaving.width() + 2 * pad, leaving.height() + 2 * pad,
                          QImage::Format_ARGB32_Premultiplied);
            padded.fill(Qt::transparent);
            {
                QPainter p(&padded);
                QImage plain = leaving;
                plain.setDevicePixelRatio(1);
                p.drawImage(QPoint(pad, pad), plain);
            }
            blurImage(padded, sigma);
            padded.setDevicePixelRatio(dpr);
            m_levels[size_t(i)] = padded;
        }
    }
    m_progress = Spring(config.spring, 0, 1e-3);
    m_progress.setTarget(1, now);
}

void ReplaceTransition::finish() {
    m_active = false;
    m_levels = {};
}

void ReplaceTransition::paintLeaving(QPainter& painter, double now) const {
    if (!isActive(now) || m_levels[0].isNull()) return;
    const double p = std::clamp(progress(now), 0.0, 1.0);
    const double opacity = 1 - p;
    if (opacity <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF c = m_rect.center();
    const double scale = 1 + (m_config.leavingScale - 1) * p;
    painter.translate(c.x(), c.y() + m_config.offsetY * p);
    painter.scale(scale, scale);
    painter.translate(-c);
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

void ReplaceTransition::beginEntering(QPainter& painter, const QPointF& centre, double now) const {
    painter.save();
    if (!isActive(now)) return;
    const double p = std::clamp(progress(now), 0.0, 1.0);
    const double scale = m_config.enteringScale + (1 - m_config.enteringScale) * p;
    painter.translate(centre.x(), centre.y() - m_config.offsetY * (1 - p));
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.setOpacity(painter.opacity() * p);
}

} // namespace velmora
