#pragma once

#include "platform/GSettingsAccess.h"
#include "platform/KeyValueStore.h"

#include <QString>

#include <vector>

namespace velmora {

// GNOME's own media-key bindings (its settings daemon grabs the volume and brightness keys and
// shows its own level display, on X11 and on Wayland alike) and moving them to Velmora and back.
//
// Taking over, only when the user asks: GNOME's values are saved in Velmora's store first (so a
// take-over cut short can always be undone), then emptied, then GNOME custom shortcuts are added
// that run the control commands. Giving back puts every value back exactly (a key that held its
// default is reset, not set to a copy of it) and removes the custom shortcuts. A take-over found
// unfinished at start is given back. Main thread only.
class GnomeKeys {
public:
    static constexpr const char* schema = "org.gnome.settings-daemon.plugins.media-keys";
    static constexpr const char* customSchema =
        "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
    static constexpr const char* customPrefix =
        "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

    // `program` is the command the shortcuts run ("velmora" or its full path). Both references
    // must outlive this object.
    GnomeKeys(GSettingsAccess& settings, KeyValueStore& store, QString program);

    // GNOME's media-key schema is installed: this is (or may become) a GNOME session.
    bool isAvailable();
    // GNOME binds at least one of the keys that Velmora would handle.
    bool holdsKeys();
    // Velmora holds GNOME's keys (a take-over finished and not given back).
    bool isTakenOver() const;

    // Moves the keys to Velmora; true when done.
    bool takeOver();
    // Puts GNOME's bindings back as they were; nothing when nothing was taken.
    void giveBack();
    // At start: a take-over that did not finish is undone, so the keys are all GNOME's again.
    void recover();

    // The keys of GNOME's schema that are taken, present or not.
    static const std::vector<QString>& takenKeys();

private:
    struct Custom {
        QString id; // the last part of the shortcut's path
        QString binding;
        QString arguments;
    };
    static const std::vector<Custom>& customShortcuts();
    QString customPath(const Custom& custom) const;
    std::vector<QString> presentKeys();
    void removeCustomShortcuts();

    GSettingsAccess& m_settings;
    KeyValueStore& m_store;
    QString m_program;
};

} // namespace velmora
