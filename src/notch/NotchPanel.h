#pragma once

#include "notch/LockScreenSpace.h"
#include "platform/PanelWindow.h"

#include <QObject>
#include <QRectF>

#include <memory>

namespace velmora {

class Screens;

// One notch's window: a platform panel placed in global points (bottom-left origin, y up). While
// it ignores the mouse it takes pointer events only inside its hot rectangle, so clicks anywhere
// else reach the windows below; otherwise it takes them over its whole area.
class NotchPanel final : public QObject, public LockScreenSpace::Window {
    Q_OBJECT
public:
    NotchPanel(std::unique_ptr<PanelWindow> window, Screens& screens, QObject* parent = nullptr);

    PanelWindow& window() const { return *m_window; }

    // The frame in global points; converted to the platform's coordinates when set.
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame);

    bool ignoresMouseEvents() const { return m_ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignores);
    // Where the pointer counts while the panel ignores the mouse, in panel coordinates.
    void setHotRect(const QRectF& rect);

    void orderOut() { m_window->orderOut(); }

    // LockScreenSpace::Window
    qint64 windowNumber() const override { return m_window->windowNumber(); }
    // X11 has no notion of windows shown before login; the space that would ask is unusable here.
    void setCanBecomeVisibleWithoutLogin(bool) override {}
    void orderFrontRegardless() override { m_window->orderFront(); }

private:
    void applyInputRegion();

    std::unique_ptr<PanelWindow> m_window;
    Screens& m_screens;
    QRectF m_frame;
    bool m_ignoresMouseEvents = true;
    QRectF m_hotRect;
};

} // namespace velmora
