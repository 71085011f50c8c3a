#pragma once

#include "hud/DesktopKeys.h"
#include "hud/DisplayBrightness.h"
#include "hud/MediaKeyTap.h"
#include "hud/VolumeController.h"
#include "notch/NotchTypes.h"
#include "platform/AudioHardware.h"
#include "platform/BrightnessControl.h"
#include "platform/KeyValueStore.h"
#include "platform/KeysNotice.h"
#include "platform/MainQueue.h"
#include "platform/MediaKeySource.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Prefs;

// Replaces the desktop's volume and brightness overlay with the notch: while `replaceHUD` is on it
// takes the media keys, turns each press into a change of the output volume or of the built-in
// display's brightness, and shows the new level. It also shows volume and mute changes that other
// software makes. While the keys cannot be taken (another program holds them) it retries every
// 2 seconds. Main thread only.
class SystemHUD final : public QObject {
    Q_OBJECT
    // True while `replaceHUD` is on and the keys could not be taken: the retry timer runs.
    Q_PROPERTY(bool isWaitingForKeys READ isWaitingForKeys NOTIFY isWaitingForKeysChanged)

public:
    // How the keys reach us in this session.
    enum class KeyRoute {
        grabs,  // X11: passive grabs, refused while another program holds the keys
        portal, // Wayland: the desktop portal's global shortcuts, where the desktop offers them
        gnome,  // GNOME: its settings daemon binds the keys; once moved, its shortcuts run the commands
    };

    // Shows a level in every notch.
    using ShowHUD = std::function<void(HUDKind kind, double level, bool muted)>;
    // The display id of the built-in screen, or none.
    using BuiltInScreen = std::function<std::optional<quint32>()>;

    // The platform underneath, owned by the coordinator.
    struct Backends {
        std::unique_ptr<MediaKeySource> keys;
        std::unique_ptr<AudioHardware> audio;
        std::unique_ptr<BrightnessControl> brightness;
        KeyRoute route = KeyRoute::grabs;
        // The desktop's own key handler that "Use Velmora" moves the keys from, made with the store
        // that keeps its values meanwhile; absent where there is none.
        std::function<std::unique_ptr<DesktopKeys>(KeyValueStore& saved)> desktopKeys = nullptr;
        // Where the desktop's own bindings wait while Velmora holds its keys (the program's own
        // state, apart from the user's settings); the preferences' store when none is given.
        KeyValueStore* saved = nullptr;
    };

    static constexpr float coarseStep = 0.0625f;
    static constexpr float fineStep = 0.015625f;

    // Builds the volume controller (bound to the default output at once) and the key tap. `prefs`
    // must outlive the coordinator.
    SystemHUD(MainQueue& queue, Prefs& prefs, Backends backends, ShowHUD showHUD, BuiltInScreen builtInScreen,
              QObject* parent = nullptr);
    ~SystemHUD() override;

    // Connects the key and volume callbacks, undoes a take-over of the desktop's keys that did not
    // finish, then applies the preference.
    void start();
    // Applies `replaceHUD`: takes the keys, or lets them go (a desktop's go back to it).
    void update();
    // What the settings should say about the keys now.
    KeysNotice keysNotice();
    // The keys that still do not reach Velmora although it took the others, by their names in a
    // desktop's shortcut list ("Mute").
    QStringList missingKeyNames();
    // Whether a level display of the desktop's own answers the keys now (its handler holds them),
    // so that Velmora leaves outside changes of the volume to it: one display at a time.
    bool desktopShowsLevels();
    // At normal termination: keys that would go dead with Velmora (its own grabs) go back to the
    // desktop's handler, and the next start takes them over again.
    void lendKeysBack();
    // The desktop whose handler holds the keys, as the settings name it; empty when none does.
    QString desktopHoldingKeys();
    // "Use Velmora": the desktop's handler lets its keys go at once, and a second later the take-over
    // finishes (GNOME's shortcuts run Velmora's commands; elsewhere the keys are grabbed); true
    // when the first step was done.
    bool takeOverDesktopKeys();

    bool isWaitingForKeys() const { return m_trustTimer != nullptr; }
    KeyRoute keyRoute() const { return m_backends.route; }

    // The level snapped to the step's grid (halves away from zero), moved one step (direction +1
    // or −1) and kept within 0…1.
    static float steppedLevel(float current, float step, int direction);

    // A level as the notch shows it.
    struct Level {
        HUDKind kind = HUDKind::volume;
        double level = 0;
        bool muted = false;
    };
    // A volume or mute press applied to the output: the new level, or none when the output's
    // volume cannot be set.
    static std::optional<Level> stepVolume(const MediaKeyTap::Press& press, VolumeController& volume);
    // A brightness press applied to `display`: the new level, or none when there is no display or
    // its brightness cannot be read or set.
    static std::optional<Level> stepBrightness(const MediaKeyTap::Press& press, DisplayBrightness& brightness,
                                               std::optional<quint32> display);
    static bool isBrightnessKey(MediaKeyTap::Key key) {
        return key == MediaKeyTap::Key::brightnessUp || key == MediaKeyTap::Key::brightnessDown;
    }

    // True: handled (the key is swallowed); false: the key is left to the system.
    bool handlePress(const MediaKeyTap::Press& press);
    void volumeChanged(float volume, bool muted);

    VolumeController& volume() { return m_volume; }
    MediaKeyTap& keys() { return m_keys; }

signals:
    void isWaitingForKeysChanged();

private:
    void startTrustPolling();
    void stopTrustPolling();
    bool desktopHolds();
    void takeOverAgainAfterQuit();
    // While some keys are held elsewhere, they are tried again every 2 seconds.
    void followMissingKeys();
    void stopRetryingMissing();

    MainQueue& m_queue;
    Prefs& m_prefs;
    Backends m_backends;
    ShowHUD m_showHUD;
    BuiltInScreen m_builtInScreen;
    VolumeController m_volume;
    MediaKeyTap m_keys;
    DisplayBrightness m_brightness;
    KeyValueStore& m_saved; // savedBindingsStore()
    std::unique_ptr<DesktopKeys> m_desktop;
    // Whether the desktop's handler held the keys when last asked, and when (asking may cross the
    // bus; outside changes of the volume can come in floods).
    bool m_desktopHolds = false;
    double m_desktopAskedAt = -1e9;
    JobHandle m_trustTimer;
    JobHandle m_missingTimer;
    JobHandle m_shortcutsJob; // the second step of a GNOME take-over
};

} // namespace velmora
