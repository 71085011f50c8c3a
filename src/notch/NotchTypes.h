#pragma once

#include <QMetaType>

namespace velmora {

enum class HUDKind { volume, brightness };

// A volume or brightness level as the HUD shows it.
struct HUDState {
    HUDKind kind = HUDKind::volume;
    double level = 0.5; // 0…1
    bool muted = false;

    friend bool operator==(const HUDState&, const HUDState&) = default;
};

enum class LockState { locked, unlocking };

// Declaration order is display priority: the wings show the first active one, the bubble the second.
enum class ActivityKind { screen, camera, music };

enum class Presentation { idle, activity, hud, lock, expanded };

} // namespace velmora

Q_DECLARE_METATYPE(velmora::HUDState)
