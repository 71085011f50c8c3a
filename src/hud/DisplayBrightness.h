#pragma once

#include "platform/BrightnessControl.h"

#include <optional>

namespace velmora {

// Brightness of a display as a fraction 0…1, over the platform's brightness entry points. Every
// failure is an absent value or false, so that the caller leaves the key to the system.
class DisplayBrightness {
public:
    using DisplayId = BrightnessControl::DisplayId;

    // `control` must outlive this object.
    explicit DisplayBrightness(BrightnessControl& control) : m_control(control) {}

    std::optional<float> brightness(DisplayId display);
    // `value` is already within 0…1.
    bool setBrightness(DisplayId display, float value);

private:
    BrightnessControl& m_control;
};

} // namespace velmora
