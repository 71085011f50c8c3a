#pragma once

#include <QPointF>

namespace velmora {

// The pointer on demand. Velmora never watches it globally: the panels' own pointer events tell
// where it is while it is over a notch, and this is asked only when a notch opens or closes.
class Pointer {
public:
    virtual ~Pointer() = default;
    // Where the pointer is now, in the platform's global coordinates (top-left origin).
    virtual QPointF location() = 0;
    // The mouse buttons held now, anywhere on the desktop.
    virtual Qt::MouseButtons pressedButtons() = 0;
};

} // namespace velmora
