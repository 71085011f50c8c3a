#pragma once

namespace velmora {

class MainQueue;
class NotchController;
class NowPlayingService;
class Prefs;
class Screens;
class SettingsWindowController;
class StatusMonitor;
class SystemHUD;

// Owns every long-lived service for the life of the process. Services that exist from the start are
// created in the constructor, in order; the others are created on first access and then kept.
class AppServices {
public:
    // The one instance, created on first use (thread-safe, once).
    static AppServices& shared();

    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    MainQueue& queue;
    Prefs& prefs;
    NowPlayingService& media;
    StatusMonitor& status;

    // The notch controller, created on first access and then kept.
    NotchController& notch();

    // The HUD coordinator, created on first access (after the notch controller) and then kept.
    SystemHUD& hud();
    // The settings window's controller, created on first access and then kept.
    SettingsWindowController& settings();

    // The one place that shows the settings window (the first launch's puts the keys first).
    void showSettings(bool firstLaunch = false);

private:
    AppServices();
    Screens& screens();

    Screens* m_screens = nullptr;
    NotchController* m_notch = nullptr;
    SystemHUD* m_hud = nullptr;
    SettingsWindowController* m_settings = nullptr;
};

} // namespace velmora
