#pragma once

#include "hud/MediaKeyTap.h"

#include <QString>

#include <array>
#include <optional>

namespace velmora {

// The media keys by name, as the control commands, the D-Bus method and the desktop's shortcut
// services know them: "volume-up", "volume-down", "mute", "brightness-up", "brightness-down".
struct KeyName {
    MediaKeyTap::Key key;
    const char* name;
    const char* description; // what a desktop's shortcut list shows
    const char* xkbTrigger;  // the key's XKB name, the trigger a desktop is asked to bind
    const char* commandLine; // the control command that presses it
    quint32 auxCode;         // the auxiliary key type code, as the key tap decodes it
};

extern const std::array<KeyName, 5> keyNames;

std::optional<MediaKeyTap::Key> keyFromName(const QString& name);
const KeyName& keyName(MediaKeyTap::Key key);

} // namespace velmora
