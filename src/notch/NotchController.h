#pragma once

#include "notch/MenuBarSpace.h"
#include "notch/NotchTypes.h"
#include "notch/ScreenNotch.h"
#include "notch/SeenPointer.h"
#include "platform/MainQueue.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

namespace velmora {

class Haptics;
class LockScreenSpace;
class WheelGestures;
struct PanelPointerEvent;
class Pointer;

class NowPlayingService;
class PanelFactory;
class Prefs;
class Screens;
class SessionLockSource;
class StatusMonitor;

// Keeps one notch per chosen screen: chooses the screens from the `display` preference, rebuilds
// the notches when screens change, follows the lock screen, fans HUD levels out to every notch
// and schedules the menu-bar room measurement. Main thread only.
class NotchController final : public QObject {
    Q_OBJECT
public:
    static constexpr double measureInterval = 2.0;
    static constexpr double measureTolerance = 1.0;
    // Without an activity the room is measured only every this many ticks.
    static constexpr qint64 idleMeasureEvery = 4;
    static constexpr double lockSpaceLeaveDelay = 1.2;
    // After the menu closes, the buttons are asked after this often until they are up, for at
    // most the wait (a button that reads as held for good must not keep Velmora awake).
    static constexpr double menuReleasePoll = 0.05;
    static constexpr double menuReleaseWait = 5.0;
    // Where the platform may lose the pointer without a word, a notch that is hovered or open and
    // hears nothing from its panel for this long takes the pointer for gone. Through such an XWayland
    // a pointer resting on the open player therefore closes it; the next motion opens it again.
    static constexpr double silentPointerLimit = 3.0;

    // The platform below the controller. Everything must outlive it.
    struct Platform {
        MainQueue& queue;
        Screens& screens;
        PanelFactory& panels;
        SessionLockSource& sessionLock;
        // The process-wide lock-screen space, created on first use.
        std::function<LockScreenSpace&()> lockSpace;
        Pointer& pointer;
        Haptics& haptics;
    };

    NotchController(NowPlayingService& media, StatusMonitor& status, Prefs& prefs, Platform platform,
                    std::unique_ptr<MenuBarSpace> menuBar, ScreenNotch::ContentFactory content,
                    std::function<void()> showSettings, QObject* parent = nullptr);
    ~NotchController() override;

    // Once, at launch: the notches, the measurement timer and the screen and lock observers.
    void start();
    // Rebuilds the notches for the current screens and `display` preference.
    void syncScreens();
    void measureMenuBar();
    void applyMenuBarRoom(const MenuBarSpace::Result& results);
    void setLocked(bool locked);
    void showHUD(HUDKind kind, double level, bool muted);

    // Pointer, wheel and right-click handling of every panel, now and later. Velmora watches no
    // pointer globally: each panel takes events only over its notch's hot rectangle (the whole
    // panel while the notch takes the mouse), and its own enter, move, leave and release events
    // drive the hover.
    void installMonitors();
    // Every notch learns where the pointer is (global points).
    void trackPointer(QPointF point);
    // The same, with the pointer's position asked of the platform.
    void trackPointer();
    bool handleScroll(const ScrollEvent& event);
    // Shows the menu with its one item over the hovered notch; false when there is none.
    bool showContextMenu(const PanelPointerEvent& event);
    void openSettings();

    // The context menu last shown, while it exists.
    QMenu* contextMenu() const { return m_menu; }

    bool isLocked() const { return m_isLocked; }
    qint64 measureTicks() const { return m_measureTicks; }
    const std::map<quint32, std::unique_ptr<ScreenNotch>>& notches() const { return m_notches; }
    ScreenNotch* notch(quint32 displayID) const;

private:
    void tick();
    std::vector<Screen> targetScreens() const;
    void hook(ScreenNotch& notch);
    // An event on `notch`'s panel (none when the notch went meanwhile).
    bool panelEvent(const PanelPointerEvent& event, const ScreenNotch* notch);
    // After the menu closes: the pointer once its buttons are up, asked of the platform.
    void followPointerAfterMenu(double deadline);
    // A panel heard the pointer: where it may be lost, the silence that counts it gone starts anew.
    void heardPointer();

    NowPlayingService& m_media;
    StatusMonitor& m_status;
    Prefs& m_prefs;
    Platform m_platform;
    // The notches ask this one, which knows when the platform's position went stale.
    SeenPointer m_pointer;
    ScreenNotch::ContentFactory m_content;

    std::map<quint32, std::unique_ptr<ScreenNotch>> m_notches;
    bool m_isLocked = false;
    JobHandle m_measureTimer;
    std::unique_ptr<MenuBarSpace> m_menuBar;
    qint64 m_measureTicks = 0;
    bool m_started = false;
    std::function<void()> m_showSettings;
    bool m_monitorsInstalled = false;
    std::unique_ptr<WheelGestures> m_wheel;
    QPointer<QMenu> m_menu;
    JobHandle m_afterMenu;
    KeptJob m_silentPointer;
};

} // namespace velmora
