/*
 * Paints an icon followed by a title in place of QLabel's own drawing. SettingLabel reads the
 * accent from Prefs at paint time and hands it to SettingIcon, which falls back on it when the row
 * gave no tint. sizeHint() and paintEvent() both count on the same icon side and spacing, so they
 * have to change together.
 */
#include "settings/SettingLabel.h"

#include "prefs/Prefs.h"
#include "settings/SettingsLook.h"
#include "views/Symbols.h"

#include <QPainter>

#include <cmath>

namespace velmora {

namespace {
constexpr double spacing = 10;
} // namespace

void SettingIcon::paint(QPainter& painter, const QPointF& topLeft, const QColor& accent) const {
    const QColor colour = tint.value_or(accent);
    QColor square = colour;
    square.setAlphaF(0.16f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(square);
    const QRectF box(topLeft, QSizeF(side, side));
    painter.drawRoundedRect(box, 7, 7);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage& glyph = symbols::image(symbol, 12, colour, dpr);
    if (!glyph.isNull()) {
        // Whole device pixels, so the symbol stays crisp.
        const QSizeF size = QSizeF(glyph.size()) / dpr;
        // At a scale of 1.25 a 15-pixel glyph is 12 points wide. Centred on x = 12 it would start
        // at 6, which is device pixel 7.5, so it is moved to pixel 8, or 6.4 points.
        const QPointF at(std::round((box.center().x() - size.width() / 2) * dpr) / dpr,
                         std::round((box.center().y() - size.height() / 2) * dpr) / dpr);
        painter.drawImage(QRectF(at, size), glyph);
    }
    painter.restore();
}

SettingLabel::SettingLabel(const Prefs& prefs, const QString& title, const QString& symbol,
                           std::optional<QColor> color, QWidget* parent)
    : QLabel(title, parent), m_prefs(prefs), m_icon{symbol, color} {
    setFont(look::bodyFont());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize SettingLabel::sizeHint() const {
    // Icon and gap take 24 + 10 = 34 points. The 2 spare points leave the title slightly more than
    // its own width, so it is not elided at this size.
    return {int(SettingIcon::side + spacing) + fontMetrics().horizontalAdvance(text()) + 2,
            int(SettingIcon::side) + 4};
}

void SettingLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double top = (height() - SettingIcon::side) / 2;
    m_icon.paint(p, QPointF(0, top), color(m_prefs.accent()));
    p.setPen(look::label);
    p.setFont(font());
    const QRectF text(SettingIcon::side + spacing, 0, width() - SettingIcon::side - spacing, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(this->text(), Qt::ElideRight, int(text.width())));
}

} // namespace velmora
