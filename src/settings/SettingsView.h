#pragma once

#include "platform/KeysNotice.h"
#include "platform/MainQueue.h"

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace velmora {

class AccentPicker;
class PillButton;
class SettingLabel;
class DelaySlider;
class DisplayPicker;
class FrameClock;
class LoginItem;
class Prefs;
class SettingsSwitch;
struct SettingsHooks;

// The settings window's root: every preference as a control in a grouped form over black with
// the accent's glow. A control writes its preference, then makes the calls its row needs.
// Controls are named after their preference ("glow", "display"…), and "launchAtLogin",
// "keysWarning" (its button "keysAction", its text "keysTitle"), "keysHint", "quit" and
// "mprisLink" for the rest.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 440;
    static constexpr int fixedHeight = 720;

    // All five must outlive the view; `clock` drives the controls' animations.
    SettingsView(Prefs& prefs, MainQueue& queue, FrameClock& clock, const SettingsHooks& hooks,
                 LoginItem& loginItem);
    ~SettingsView() override;

    // What the view last heard about the media keys.
    KeysNotice keysNotice() const { return m_keysNotice; }
    // Moves the keys' row to the top of the form, where a new user sees it before anything else
    // (it shows there only while there is something to say about the keys).
    void setKeysFirst();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildForm();
    SettingsSwitch* boolRow(class FormSection* section, const QString& title, const QString& symbol,
                            const char* key, void (Prefs::*changed)(), std::function<void()> after = {});
    void applyTint();
    void refreshKeysNotice();
    void updateKeysWarning();
    void refreshLaunchAtLogin();
    void flipLaunchAtLogin(bool wanted);
    void applyActivityMonitoring();

    Prefs& m_prefs;
    MainQueue& m_queue;
    FrameClock& m_clock;
    const SettingsHooks& m_hooks;
    LoginItem& m_loginItem;

    KeysNotice m_keysNotice = KeysNotice::none;
    JobHandle m_keysPoll;

    DisplayPicker* m_display = nullptr;
    DelaySlider* m_openDelay = nullptr;
    AccentPicker* m_accent = nullptr;
    class FormSection* m_keysFirst = nullptr;
    QWidget* m_keysWarning = nullptr;
    SettingLabel* m_keysTitle = nullptr;
    PillButton* m_keysAction = nullptr;
    QLabel* m_keysHint = nullptr;
    SettingsSwitch* m_launchAtLogin = nullptr;
};

} // namespace velmora
