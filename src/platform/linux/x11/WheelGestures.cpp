/*
 * Gives wheel events without phases a gesture's beginning and end, so that receivers can treat
 * them like a touchpad's. translate() returns the event for the caller to deliver, while the
 * made-up end comes later from the main queue through the sink.
 */
#include "platform/linux/x11/WheelGestures.h"

namespace velmora {

WheelGestures::WheelGestures(MainQueue& queue, Sink onEnded)
    : m_queue(queue), m_onEnded(std::move(onEnded)) {}

ScrollEvent WheelGestures::translate(const PanelPointerEvent& wheel) {
    ScrollEvent event;
    if (!wheel.pixelDelta.isNull()) {
        event.deltaX = wheel.pixelDelta.x();
        event.deltaY = wheel.pixelDelta.y();
    } else {
        event.deltaX = wheel.angleDelta.x() / 8.0;
        event.deltaY = wheel.angleDelta.y() / 8.0;
    }

    switch (wheel.phase) {
    case Qt::ScrollBegin:
        event.phase = ScrollPhase::began;
        break;
    case Qt::ScrollUpdate:
        event.phase = ScrollPhase::changed;
        break;
    case Qt::ScrollEnd:
        event.phase = ScrollPhase::ended;
        break;
    case Qt::ScrollMomentum:
        event.momentumPhase = ScrollPhase::changed;
        break;
    case Qt::NoScrollPhase:
        // Three notches in quick succession come out as began, changed, changed; the ended event
        // follows once the pause passes. Each notch starts the timer anew.
        event.phase = m_inGesture ? ScrollPhase::changed : ScrollPhase::began;
        m_inGesture = true;
        m_end.start(m_queue, gestureEndPause, [this] {
            m_inGesture = false;
            ScrollEvent end;
            end.phase = ScrollPhase::ended;
            m_onEnded(end);
        });
        return event;
    }
    // The device reports phases: no made-up gesture is open.
    m_end.cancel();
    m_inGesture = false;
    return event;
}

} // namespace velmora
