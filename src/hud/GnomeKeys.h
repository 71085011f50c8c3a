#pragma once

#include "hud/DesktopKeys.h"
#include "platform/GSettingsAccess.h"
#include "platform/KeyValueStore.h"

#include <QString>

#include <vector>

namespace velmora {

// GNOME's own media-key bindings (its settings daemon grabs the volume and brightness keys and
// shows its own level display, on X11 and on Wayland alike) and moving them to Velmora and back.
//
// Taking over, only when the user asks, in two steps. First GNOME's values of every volume and
// brightness key (plain, -static, -quiet, -precise) are saved in Velmora's store (so a take-over cut
// short can always be undone), then emptied. Then, once GNOME's daemon has let go of them, GNOME
// custom shortcuts are added that run the control commands, one per accelerator those keys held:
// the user's own (a volume-up of <Super>F12) as well as GNOME's defaults, precise ones with
// --fine, plus Shift+Alt for quarter steps. Adding them while the daemon still held the keys would
// let it refuse one ("Failed to grab accelerator"). Giving back puts every value back exactly (a
// key that held its default is reset, not set to a copy of it) and removes the custom shortcuts. A
// take-over found unfinished at start is given back. Main thread only.
class GnomeKeys final : public DesktopKeys {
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
    QString name() const override { return QStringLiteral("GNOME"); }
    // GNOME binds at least one of the keys that Velmora would handle.
    bool holdsKeys() override;
    // Velmora holds GNOME's keys (a take-over finished and not given back).
    bool isTakenOver() const override;
    bool keysOutliveVelmora() const override { return true; }

    // The first step of a take-over: saves GNOME's values and empties them; true when done.
    bool releaseKeys() override;
    // The second: adds the shortcuts that run the control commands; true when done.
    bool addShortcuts();
    bool finishTakeOver() override { return addShortcuts(); }
    // Puts GNOME's bindings back as they were; nothing when nothing was taken.
    void giveBack() override;
    // At start: a take-over that did not finish is undone, so the keys are all GNOME's again.
    void recover() override;

    // The keys of GNOME's schema that are taken, present or not.
    static const std::vector<QString>& takenKeys();
    // A custom shortcut of ours: the accelerator and the control command's arguments.
    struct Shortcut {
        QString binding;
        QString arguments;
        friend bool operator==(const Shortcut&, const Shortcut&) = default;
    };
    // What the shortcuts of a take-over bind, in order.
    std::vector<Shortcut> plannedShortcuts();

private:
    std::vector<QString> presentKeys();
    // GNOME's daemon keeps one binding for a key and its -static twin, and reads the twin only when
    // the plain key changes: twins are written first, so that the plain key's change finds both
    // (else it may grab the twin's old accelerator again and keep it, refusing our shortcut).
    static std::vector<QString> staticFirst(std::vector<QString> keys);
    // Writes an empty binding that differs from `now`, so the daemon hears of the key.
    bool changeForDaemon(const QString& key, const QString& now);
    // The bindings GNOME had for `key` before the take-over (its value now when the user set one
    // meanwhile).
    QStringList bindingsBefore(const QString& key);
    // The paths of our shortcuts: those in GNOME's list and those the store remembers.
    QStringList ourPaths();
    void removeCustomShortcuts(const QStringList& paths);

    GSettingsAccess& m_settings;
    KeyValueStore& m_store;
    QString m_program;
    std::vector<Shortcut> m_planned; // by releaseKeys, for addShortcuts
};

} // namespace velmora
