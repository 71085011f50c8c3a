#pragma once

namespace velmora {

// A scroll gesture's phase; the values are the platform event's.
enum class ScrollPhase {
    none = 0,
    began = 1,
    stationary = 2,
    changed = 4,
    ended = 8,
    cancelled = 16,
    mayBegin = 32
};

// A scroll event as the notch reads it: deltas in points, x growing to the right.
struct ScrollEvent {
    ScrollPhase phase = ScrollPhase::none;
    ScrollPhase momentumPhase = ScrollPhase::none; // not none: inertia after the fingers lifted
    double deltaX = 0;
    double deltaY = 0;
};

} // namespace velmora
