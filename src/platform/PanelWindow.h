#pragma once

#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class QWindow;

namespace velmora {

// A pointer event on a panel. Positions are in panel coordinates (points, origin at the panel's
// top-left, y downwards) and in the platform's global coordinates (top-left-origin
// device-independent pixels; Screens converts them).
struct PanelPointerEvent {
    enum class Type { enter, move, leave, press, release, wheel };
    Type type = Type::move;
    QPointF position;
    QPointF globalPosition;
    Qt::MouseButton button = Qt::NoButton; // press and release: the button that changed
    Qt::MouseButtons buttons;              // held after the event
    Qt::KeyboardModifiers modifiers;
    // Wheel only, as the platform gives them: pixels of a precise device (none on most mice),
    // eighths of a degree of a wheel (120 per notch), and the gesture phase where one is known.
    QPoint pixelDelta;
    QPoint angleDelta;
    Qt::ScrollPhase phase = Qt::NoScrollPhase;
};

// What a panel offers the content it shows.
class PanelSurface {
public:
    virtual ~PanelSurface() = default;
    // The panel's size in points.
    virtual QSize size() const = 0;
    // Device pixels per point of the screen the panel stands on.
    virtual double devicePixelRatio() const = 0;
    // Repaints only this part of the panel (panel coordinates), soon, on the main thread.
    virtual void update(const QRect& rect) = 0;
    // A frame of an animation: repaints this part of the panel at once, from the frame clock's own
    // tick, and shows it. A panel that paints only in its own paint cycle repaints it soon instead.
    virtual void updateNow(const QRect& rect) { update(rect); }
};

// What a panel shows. The panel draws nothing itself: it asks its content to paint, and hands it
// the pointer events that the notch's own handling leaves alone. Main thread only.
class PanelContent {
public:
    virtual ~PanelContent() = default;
    // Called with the panel the content is shown on, and with nullptr before it is taken off.
    virtual void setSurface(PanelSurface* surface) = 0;
    // Paints the exposed part of the panel (panel coordinates) onto a cleared, transparent
    // background; `painter` is clipped to `exposed`.
    virtual void paint(QPainter& painter, const QRect& exposed) = 0;
    // The part of the panel the content draws on, in panel coordinates. Without a compositing
    // manager the panel shows only this region, so nothing else covers the desktop; it is read
    // after each paint.
    virtual QRegion coveredRegion() const = 0;
    // A pointer event on the panel (enter, move, leave, press, release, wheel).
    virtual void pointerEvent(const PanelPointerEvent& event) = 0;
};

// A borderless, transparent window at the top of a screen, above normal windows and on every
// workspace; never focused, in no taskbar, pager or switcher; click-through outside its input
// region. Main thread only.
class PanelWindow : public PanelSurface {
public:
    // Sees every pointer event first; true when it used the event, which then does not reach
    // the content.
    using PointerHandler = std::function<bool(const PanelPointerEvent&)>;

    // Where the panel stands, in the platform's global coordinates.
    virtual void setGeometry(const QRect& rect) = 0;
    virtual QRect geometry() const = 0;
    // Shows the panel without activating anything / takes it off the screen.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isShown() const = 0;
    // Where the panel takes pointer events, in panel coordinates; elsewhere clicks reach the
    // windows below. Empty: everywhere.
    virtual void setInputRegion(const QRegion& region) = 0;
    // The content is not owned and must outlive its time on the panel.
    virtual void setContent(PanelContent* content) = 0;
    virtual void setPointerHandler(PointerHandler handler) = 0;
    // Shows a one-item menu at `position` (panel coordinates) drawn by the panel itself, which
    // calls `action` when the item is chosen. False when the panel has no menus of its own; the
    // caller then uses a toolkit menu over `window()`.
    virtual bool showMenu(const QString& title, QPointF position, std::function<void()> action) {
        (void)title, (void)position, (void)action;
        return false;
    }
    // The window-system handle, for menus and the window server.
    virtual qint64 windowNumber() const = 0;
    virtual QWindow* window() = 0;
};

// Makes the panels, one per notch.
class PanelFactory {
public:
    virtual ~PanelFactory() = default;
    virtual std::unique_ptr<PanelWindow> createPanel() = 0;
};

} // namespace velmora
