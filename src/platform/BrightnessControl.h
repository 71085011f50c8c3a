#pragma once

#include <cstdint>

namespace velmora {

// The two entry points that read and set a display's brightness. Status 0 is success, anything
// else a failure; brightness is a fraction 0…1. A backend finds what it needs on first use and
// does not look again.
class BrightnessControl {
public:
    using DisplayId = std::uint32_t;

    virtual ~BrightnessControl() = default;

    // Writes the brightness to *value on success.
    virtual std::int32_t getBrightness(DisplayId display, float* value) = 0;
    virtual std::int32_t setBrightness(DisplayId display, float value) = 0;
};

} // namespace velmora
