#include "settings/SettingsSwitch.h"

#include "settings/SettingsLook.h"

#include <QPainter>

namespace velmora {

namespace {
constexpr QSizeF trackSize{38, 22};
constexpr double knobInset = 2;
} // namespace

SettingsSwitch::SettingsSwitch(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleName);
    setFixedSize(sizeHint());
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(QPointF((width() - trackSize.width()) / 2, (height() - trackSize.height()) / 2),
                       trackSize);
    const double radius = track.height() / 2;
    const QColor tint = palette().color(QPalette::Highlight);

    QColor fill = isChecked() ? tint : QColor(255, 255, 255, 40);
    if (isDown()) fill = fill.darker(115);
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.4f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);

    const double knob = track.height() - 2 * knobInset;
    const double x = isChecked() ? track.right() - knobInset - knob : track.left() + knobInset;
    const QRectF knobRect(x, track.top() + knobInset, knob, knob);
    // A soft shadow under the knob, as on a raised control.
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(knobRect.translated(0, 0.75).adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setBrush(QColor(255, 255, 255, isEnabled() ? 255 : 140));
    p.drawEllipse(knobRect);

    if (hasFocus()) look::paintFocusRing(p, track, radius, tint);
}

} // namespace velmora
