#include "hud/DisplayBrightness.h"

namespace velmora {

std::optional<float> DisplayBrightness::brightness(DisplayId display) {
    float value = 0;
    if (m_control.getBrightness(display, &value) != 0) return std::nullopt;
    // A fraction outside 0…1 (or not a number) is a backend's junk, not a level.
    if (!(value >= 0.0f && value <= 1.0f)) return std::nullopt;
    return value;
}

bool DisplayBrightness::setBrightness(DisplayId display, float value) {
    return m_control.setBrightness(display, value) == 0;
}

} // namespace velmora
