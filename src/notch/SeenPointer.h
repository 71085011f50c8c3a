#pragma once

#include "platform/Pointer.h"

#include <optional>

namespace velmora {

// The platform's pointer, less a position it cannot know. Through XWayland the X server keeps the
// last position it saw over an X window once the pointer moves on over the compositor's own
// windows: a panel hears that the pointer left, yet the server still places it on the notch, and
// no click or motion elsewhere reaches it. From such a leave until the server's position changes
// or a panel sees the pointer again, the pointer is nowhere. Main thread only.
class SeenPointer final : public Pointer {
public:
    explicit SeenPointer(Pointer& platform) : m_platform(platform) {}

    QPointF location() override;
    Qt::MouseButtons pressedButtons() override { return m_platform.pressedButtons(); }
    bool mayLoseTrack() override { return m_platform.mayLoseTrack(); }

    // A panel heard the pointer leave while the platform still places it at `native` (its global
    // coordinates), on that panel's notch; or nothing was heard of it for too long where the
    // platform may lose it.
    void leftFrom(QPointF native) { m_stale = native; }
    // A panel saw the pointer: the platform's position holds again.
    void seen() { m_stale.reset(); }

private:
    Pointer& m_platform;
    std::optional<QPointF> m_stale;
};

} // namespace velmora
