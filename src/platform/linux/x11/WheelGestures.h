#pragma once

#include "platform/MainQueue.h"
#include "platform/PanelWindow.h"
#include "platform/ScrollEvent.h"

#include <functional>

namespace velmora {

// Turns a panel's wheel events into scroll events: deltas in points (the precise pixel delta
// when the device gives one, else the wheel's angle in eighths of a degree ÷ 8, so a notch is 15
// points) and gesture phases. Qt on X11 reports no phases at all; there a gesture begins with the
// first event and ends after `gestureEndPause` without one, with an `ended` event of its own.
// Phases that Qt does report are passed on as they come. Main thread only.
class WheelGestures {
public:
    static constexpr double gestureEndPause = 0.2;
    using Sink = std::function<void(const ScrollEvent&)>;

    // `onEnded` receives the made-up end of each phase-less gesture.
    WheelGestures(MainQueue& queue, Sink onEnded);

    ScrollEvent translate(const PanelPointerEvent& wheel);

private:
    MainQueue& m_queue;
    Sink m_onEnded;
    bool m_inGesture = false;
    KeptJob m_end;
};

} // namespace velmora
