#pragma once

#include <QPointF>

namespace velmora {

// A position outside every screen: where the pointer is when it is known to be on none of ours.
inline constexpr QPointF pointerNowhere(-1e7, -1e7);

// The pointer on demand. Velmora never watches it globally: the panels' own pointer events tell
// where it is while it is over a notch, and this is asked only when a notch opens or closes.
class Pointer {
public:
    virtual ~Pointer() = default;
    // Where the pointer is now, in the platform's global coordinates (top-left origin).
    virtual QPointF location() = 0;
    // The mouse buttons held now, anywhere on the desktop.
    virtual Qt::MouseButtons pressedButtons() = 0;
    // Whether the platform may lose the pointer without a word: XWayland's X server (22.1 at
    // least) is told nothing once the pointer goes on over the compositor's own windows, so a
    // pointer that left looks like one at rest where it was last seen.
    virtual bool mayLoseTrack() { return false; }
};

} // namespace velmora
