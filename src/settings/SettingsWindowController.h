#pragma once

#include "settings/LoginItem.h"
#include "settings/SettingsHooks.h"
#include "views/FrameClock.h"

#include <QObject>

#include <memory>

namespace velmora {

class MainQueue;
class Prefs;
class SettingsView;

// Owns the settings window: built on the first show() and kept for the life of the process;
// closing only hides it, and the next show() brings back the same window where it was.
class SettingsWindowController final : public QObject {
    Q_OBJECT
public:
    // `prefs` and `queue` must outlive the controller.
    SettingsWindowController(Prefs& prefs, MainQueue& queue, SettingsHooks hooks,
                             LoginItem loginItem = LoginItem::forThisProgram(), QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // Builds the window if needed (centred on the primary screen), then shows it, raises it and
    // asks for the keyboard focus, every time. The first launch's window puts the keys' row first.
    void show(bool firstLaunch = false);

    // Writes or removes the autostart entry; whether it is enabled afterwards.
    bool setLaunchAtLogin(bool enabled) { return m_loginItem.setEnabled(enabled); }

    // The window, or null before the first show().
    SettingsView* window() const { return m_window.get(); }

private:
    Prefs& m_prefs;
    MainQueue& m_queue;
    SettingsHooks m_hooks;
    LoginItem m_loginItem;
    // Declared before the window, which it must outlive.
    FrameClock m_clock;
    std::unique_ptr<SettingsView> m_window;
};

// Start-up's last visible step: on the very first launch show the settings window, then record
// that the launch happened (after showing, so a crash in between shows it again next time).
void showSettingsOnFirstLaunch(Prefs& prefs, const std::function<void()>& showSettings);

} // namespace velmora
