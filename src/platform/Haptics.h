#pragma once

namespace velmora {

// Haptic feedback of the pointing device.
class Haptics {
public:
    virtual ~Haptics() = default;
    // One short alignment tick, now.
    virtual void performAlignment() = 0;
};

// Linux has no haptic feedback for pointing devices: the tick is nothing.
class NoHaptics final : public Haptics {
public:
    void performAlignment() override {}
};

} // namespace velmora
