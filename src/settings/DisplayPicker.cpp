/*
 * Fills a combo box from allDisplayChoices and paints its closed state by hand, leaving the pop-up
 * list and its selection to QComboBox. Each item carries its choice as data: setChoice finds the
 * item by that data, while choice() uses the current index in the same array, so the items must
 * stay in the array's order. The enter and leave events keep a hover flag that the paint reads to
 * choose the fill.
 */
#include "settings/DisplayPicker.h"

#include "settings/SettingsLook.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {

QString optionTitle(DisplayChoice choice) {
    switch (choice) {
    case DisplayChoice::builtIn:
        return QStringLiteral("Built-in display");
    case DisplayChoice::main:
        return QStringLiteral("Main display");
    case DisplayChoice::all:
        return QStringLiteral("All displays");
    }
    // Reached only by a value outside the listed choices. Without a default case, the compiler can
    // warn when a new choice has no title.
    return {};
}

constexpr int buttonHeight = 24;
constexpr int chevronWidth = 16;

} // namespace

DisplayPicker::DisplayPicker(const QString& accessibleName, QWidget* parent) : QComboBox(parent) {
    for (auto choice : allDisplayChoices)
        addItem(optionTitle(choice), QVariant::fromValue(choice));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleName);
    setFont(look::bodyFont());
}

DisplayChoice DisplayPicker::choice() const {
    // The index is -1 when no item is current; raising it to 0 then gives the first choice instead
    // of reading outside the array.
    return allDisplayChoices[size_t(std::max(0, currentIndex()))];
}

void DisplayPicker::setChoice(DisplayChoice choice) {
    setCurrentIndex(findData(QVariant::fromValue(choice)));
}

QSize DisplayPicker::sizeHint() const {
    // Measures every title, not just the current one, so the size stays put when the selection
    // changes.
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
    // For a longest title of 100 this gives a width of 144. The paint takes 3 off each side, then
    // 10 on the left and 22 on the right, which leaves 106 for the text, so nothing is elided at
    // this size.
    return {widest + 10 + 6 + chevronWidth + 6 + 6, buttonHeight + 6};
}

void DisplayPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 3 points left free on each side give the focus ring room; a widget cannot paint outside
    // its own rectangle.
    const QRectF button = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.setBrush(m_hovered ? look::controlFillHover : look::controlFill);
    p.drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    p.setPen(look::label);
    p.setFont(font());
    const QRectF text = button.adjusted(10, 0, -(chevronWidth + 6), 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(currentText(), Qt::ElideRight, int(text.width())));

    // The up-down chevron of a pop-up button, in a small tinted square.
    const QRectF badge(button.right() - chevronWidth - 4, button.center().y() - 8, chevronWidth, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Highlight));
    p.drawRoundedRect(badge, 4, 4);
    QPainterPath chevrons;
    const QPointF c = badge.center();
    chevrons.moveTo(c.x() - 3, c.y() - 1.5);
    chevrons.lineTo(c.x(), c.y() - 4.5);
    chevrons.lineTo(c.x() + 3, c.y() - 1.5);
    chevrons.moveTo(c.x() - 3, c.y() + 1.5);
    chevrons.lineTo(c.x(), c.y() + 4.5);
    chevrons.lineTo(c.x() + 3, c.y() + 1.5);
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevrons);

    if (hasFocus()) look::paintFocusRing(p, button, 6, palette().color(QPalette::Highlight));
}

void DisplayPicker::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QComboBox::enterEvent(event);
}

void DisplayPicker::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QComboBox::leaveEvent(event);
}

} // namespace velmora
