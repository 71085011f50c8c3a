#pragma once

#include "platform/KeysNotice.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>

namespace velmora {

// What the settings window asks of the services that own the state behind a preference. Each is
// called right after its preference was written; a hook left empty does nothing.
struct SettingsHooks {
    // "Display" changed: the notch controller rebuilds its notches for the new choice.
    std::function<void()> syncScreens;
    // "Camera status" or "Screen sharing status" changed: both are applied, camera first.
    std::function<void(bool)> setCameraMonitoring;
    std::function<void(bool)> setScreenMonitoring;
    // "Volume & brightness" changed, or "Retry": the HUD coordinator applies `replaceHUD` again.
    std::function<void()> updateHUD;
    // What to say about the media keys (another program holds them, they need binding, GNOME
    // binds them); asked once a second while the window shows.
    std::function<KeysNotice()> keysNotice;
    // The desktop whose own handler holds the keys ("GNOME"), for the row that offers to move them.
    std::function<QString()> keysHolder;
    // The keys another program still holds although Velmora took the others ("Mute").
    std::function<QStringList()> missingKeys;
    // "Use Velmora": the desktop's media keys move to Velmora.
    std::function<void()> useVelmoraKeys;
    // "Quit Velmora": normal termination, so that the adapter is stopped on the way out.
    std::function<void()> quit = [] { QCoreApplication::quit(); };
};

} // namespace velmora
