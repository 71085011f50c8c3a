#pragma once

#include "platform/Pointer.h"

namespace velmora {

// The pointer as the X server reports it, through one QueryPointer request per question.
class X11Pointer final : public Pointer {
public:
    QPointF location() override;
    Qt::MouseButtons pressedButtons() override;
};

} // namespace velmora
