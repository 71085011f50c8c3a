/*
 * Places a platform window and limits where it takes the pointer, recomputing the input region
 * when the mouse mode or the hot rectangle in use changes.
 */
#include "notch/NotchPanel.h"

#include "platform/Screens.h"

namespace velmora {

NotchPanel::NotchPanel(std::unique_ptr<PanelWindow> window, Screens& screens, QObject* parent)
    : QObject(parent), m_window(std::move(window)), m_screens(screens) {
    // Starts with an empty region, as no hot rectangle is set yet.
    applyInputRegion();
}

void NotchPanel::setFrame(const QRectF& frame) {
    m_frame = frame;
    m_window->setGeometry(m_screens.toNative(frame).toRect());
}

void NotchPanel::setIgnoresMouseEvents(bool ignores) {
    if (ignores == m_ignoresMouseEvents) return;
    m_ignoresMouseEvents = ignores;
    applyInputRegion();
}

void NotchPanel::setHotRect(const QRectF& rect) {
    if (rect == m_hotRect) return;
    m_hotRect = rect;
    // Otherwise the rectangle is only stored, and applies once the panel ignores the mouse again.
    if (m_ignoresMouseEvents) applyInputRegion();
}

void NotchPanel::applyInputRegion() {
    const QRect whole(QPoint(0, 0), m_frame.size().toSize());
    m_window->setInputRegion(m_ignoresMouseEvents ? QRegion(m_hotRect.toAlignedRect() & whole)
                                                  : QRegion(whole));
}

} // namespace velmora
