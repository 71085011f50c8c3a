#pragma once

#include "platform/Pointer.h"

#include <optional>

namespace velmora {

// The pointer as the X server reports it, through one QueryPointer request per question.
class X11Pointer final : public Pointer {
public:
    QPointF location() override;
    Qt::MouseButtons pressedButtons() override;
    // Through XWayland under a compositor other than GNOME's, asked once.
    bool mayLoseTrack() override;

private:
    std::optional<bool> m_mayLoseTrack;
};

} // namespace velmora
