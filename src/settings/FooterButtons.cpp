/*
 * Paints two kinds of button on top of QAbstractButton, which supplies the press, keyboard and
 * click handling: a filled rounded one, and a line of text that opens its URL when clicked. Both
 * constructors set the text and font before fixing the size, because sizeHint measures the text in
 * the widget's font; changing either later does not resize the button. Each class keeps its own
 * hover flag through the enter and leave events, which ask for a repaint.
 */
#include "settings/FooterButtons.h"

#include "settings/SettingsLook.h"

#include <QDesktopServices>
#include <QPainter>

namespace velmora {

PillButton::PillButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    QFont f = look::bodyFont();
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(sizeHint());
}

QSize PillButton::sizeHint() const {
    // 24 is 12 points of padding on either side of the text, and each 6 is the 3-point border that
    // the paint leaves clear: a text 40 wide gives 70 by 28.
    return {fontMetrics().horizontalAdvance(text()) + 24 + 6, 22 + 6};
}

void PillButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(3, 3, -3, -3);
    // Pressed is tested before hovered because the pointer is normally over the button during a
    // press, and the hover fill would otherwise hide the pressed one.
    QColor fill = isDown()    ? QColor(255, 255, 255, 18)
                  : m_hovered ? look::controlFillHover
                              : look::controlFill;
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.setBrush(fill);
    p.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setPen(look::label);
    p.drawText(shape, Qt::AlignCenter, text());
    if (hasFocus()) look::paintFocusRing(p, shape, 6, palette().color(QPalette::Highlight));
}

void PillButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PillButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

LinkButton::LinkButton(const QString& text, QUrl url, QWidget* parent)
    : QAbstractButton(parent), m_url(std::move(url)) {
    setText(text);
    setToolTip(m_url.toString());
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(look::captionFont());
    setFixedSize(sizeHint());
    // Passing this as the context ends the connection together with the button, so the lambda
    // never runs with a dangling pointer.
    connect(this, &QAbstractButton::clicked, this, [this] { QDesktopServices::openUrl(m_url); });
}

QSize LinkButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 4, fontMetrics().height() + 6};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The underline goes on a copy, so hovering leaves the widget's own font, and the size
    // measured from it, alone.
    QFont f = font();
    f.setUnderline(m_hovered);
    p.setFont(f);
    p.setPen(m_hovered ? look::secondaryLabel : look::tertiaryLabel);
    p.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus())
        look::paintFocusRing(p, QRectF(rect()).adjusted(1, 2, -1, -2), 3,
                             palette().color(QPalette::Highlight));
}

void LinkButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LinkButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace velmora
