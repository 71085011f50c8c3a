/*
 * Draws and drives a horizontal slider whose integer value counts ten-thousandths of a second.
 * Pointer positions pass through valueAt and seconds through setSeconds, and both end in
 * QAbstractSlider's setValue, which keeps the range and reports changes. Painting maps the value
 * back onto the same groove rectangle, so the knob appears where the pointer put it. The base
 * class's slider-down flag is the only drag state: a left press sets it, and moves and releases
 * act on the value only while it is set.
 */
#include "settings/DelaySlider.h"

#include "settings/SettingsLook.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {
constexpr double knobDiameter = 18;
constexpr double grooveHeight = 4;
} // namespace

DelaySlider::DelaySlider(const QString& accessibleName, QWidget* parent) : QAbstractSlider(parent) {
    setOrientation(Qt::Horizontal);
    // 0.4 s times 10000 units gives a range of 0 to 4000; rounding keeps a product just below the
    // whole number from being cut to 3999.
    setRange(0, int(std::lround(maximumSeconds * unitsPerSecond)));
    setSingleStep(unitsPerSecond / 100); // 10 ms a key press
    setPageStep(unitsPerSecond / 20);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(accessibleName);
    setFixedSize(sizeHint());
}

void DelaySlider::setSeconds(double seconds) {
    // std::clamp lets NaN through, and NaN has no defined conversion to an integer. Infinity takes
    // this path too, so it gives 0 and not the maximum.
    if (!std::isfinite(seconds)) seconds = 0;
    setValue(int(std::lround(std::clamp(seconds, 0.0, maximumSeconds) * unitsPerSecond)));
}

QRectF DelaySlider::groove() const {
    // The knob's centre travels the groove's length, so the knob stays inside the widget.
    const double inset = knobDiameter / 2 + 1;
    return {inset, (height() - grooveHeight) / 2, width() - 2 * inset, grooveHeight};
}

int DelaySlider::valueAt(double x) const {
    const QRectF g = groove();
    // At the fixed width of 150 the groove runs from 10 to 140, so x = 75 gives 65 / 130 = 0.5 and
    // the value 2000. A drag past either end stays at that end's value.
    const double fraction = std::clamp((x - g.left()) / g.width(), 0.0, 1.0);
    return minimum() + int(std::lround(fraction * (maximum() - minimum())));
}

void DelaySlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF g = groove();
    const double fraction = maximum() > minimum() ? double(value() - minimum()) / (maximum() - minimum()) : 0;
    const double cx = g.left() + fraction * g.width();
    const QColor tint = palette().color(QPalette::Highlight);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 36));
    p.drawRoundedRect(g, grooveHeight / 2, grooveHeight / 2);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(g.left(), g.top(), cx - g.left(), g.height()), grooveHeight / 2,
                      grooveHeight / 2);

    const QRectF knob(cx - knobDiameter / 2, height() / 2.0 - knobDiameter / 2, knobDiameter, knobDiameter);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawEllipse(knob.translated(0, 0.75).adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setBrush(isSliderDown() ? QColor(225, 225, 230) : QColor(255, 255, 255));
    p.drawEllipse(knob);

    if (hasFocus()) look::paintFocusRing(p, knob, knobDiameter / 2, tint);
}

void DelaySlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractSlider::mousePressEvent(event);
    // A click moves the knob there and starts dragging it.
    setSliderDown(true);
    setValue(valueAt(event->position().x()));
    update();
}

void DelaySlider::mouseMoveEvent(QMouseEvent* event) {
    if (isSliderDown()) setValue(valueAt(event->position().x()));
}

void DelaySlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!isSliderDown()) return QAbstractSlider::mouseReleaseEvent(event);
    // The final value is set before the flag clears, so a handler of sliderReleased already reads
    // the value at the release point.
    setValue(valueAt(event->position().x()));
    setSliderDown(false);
    update();
}

} // namespace velmora
