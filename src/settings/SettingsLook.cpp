/*
 * Builds the fonts and the dark palette that the settings widgets share, and draws their focus
 * ring. The fonts are sized in pixels, so they do not follow the desktop's point size. The palette
 * carries the tint as Highlight, and SettingsSwitch reads it back from there.
 */
#include "settings/SettingsLook.h"

#include <QPainter>

namespace velmora::look {

QFont bodyFont() {
    QFont f;
    f.setPixelSize(13);
    return f;
}

QFont captionFont() {
    QFont f;
    f.setPixelSize(11);
    return f;
}

QFont sectionTitleFont() {
    QFont f;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

QPalette palette(const QColor& tint) {
    QPalette p;
    const QColor black(0, 0, 0);
    const QColor raised(44, 44, 46);
    // The inactive group gets the same colours as the active one, so the window does not change
    // when it loses focus. Only the text roles differ by group, dimmed when disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, black);
        p.setColor(group, QPalette::Base, QColor(28, 28, 30));
        p.setColor(group, QPalette::AlternateBase, raised);
        p.setColor(group, QPalette::Button, raised);
        p.setColor(group, QPalette::ToolTipBase, raised);
        p.setColor(group, QPalette::Highlight, tint);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, secondaryLabel);
        p.setColor(group, QPalette::PlaceholderText, tertiaryLabel);
        p.setColor(group, QPalette::Light, QColor(255, 255, 255, 40));
        p.setColor(group, QPalette::Mid, separator);
        p.setColor(group, QPalette::Dark, black);
        p.setColor(group, QPalette::Shadow, black);
        const QColor text = group == QPalette::Disabled ? tertiaryLabel : label;
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
            p.setColor(group, role, text);
    }
    return p;
}

void paintFocusRing(QPainter& painter, const QRectF& shape, double radius, const QColor& tint) {
    QColor ring = tint;
    ring.setAlphaF(0.75f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ring, 2.5));
    painter.setBrush(Qt::NoBrush);
    // For a 38 × 22 shape of radius 11 the path is 43 × 27 with radius 13.5. The 2.5 pen straddles
    // that path, which leaves a gap of 1.25 around the shape.
    painter.drawRoundedRect(shape.adjusted(-2.5, -2.5, 2.5, 2.5), radius + 2.5, radius + 2.5);
    painter.restore();
}

} // namespace velmora::look
