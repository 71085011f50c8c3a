/*
 * One constant table ties each media key to its texts and code, and two linear searches read it by
 * name or by key.
 */
#include "hud/KeyNames.h"

namespace velmora {

// The last number must agree with keyForCode() in MediaKeyTap.cpp, where 7 is mute.
const std::array<KeyName, 5> keyNames{{
    {MediaKeyTap::Key::volumeUp, "volume-up", "Volume up", "XF86AudioRaiseVolume", "velmora --volume up", 0},
    {MediaKeyTap::Key::volumeDown, "volume-down", "Volume down", "XF86AudioLowerVolume",
     "velmora --volume down", 1},
    {MediaKeyTap::Key::mute, "mute", "Mute", "XF86AudioMute", "velmora --volume mute", 7},
    {MediaKeyTap::Key::brightnessUp, "brightness-up", "Brightness up", "XF86MonBrightnessUp",
     "velmora --brightness up", 2},
    {MediaKeyTap::Key::brightnessDown, "brightness-down", "Brightness down", "XF86MonBrightnessDown",
     "velmora --brightness down", 3},
}};

std::optional<MediaKeyTap::Key> keyFromName(const QString& name) {
    for (const KeyName& entry : keyNames)
        if (name == QLatin1String(entry.name)) return entry.key;
    // The match is exact and case-sensitive: "mute" is found, "Mute" ends here.
    return std::nullopt;
}

const KeyName& keyName(MediaKeyTap::Key key) {
    for (const KeyName& entry : keyNames)
        if (entry.key == key) return entry;
    // A key without a row would pass for volume up, so a new Key needs its row.
    return keyNames.front();
}

} // namespace velmora
