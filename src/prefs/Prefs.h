#pragma once

#include "prefs/Choices.h"

#include <QObject>
#include <QVariantMap>

#include <optional>

namespace velmora {

class KeyValueStore;

// Every user setting. Values are loaded once from the store at creation, each checked: a missing or
// invalid one reads as its key's default (an invalid one is named once on standard error) and the
// store is left as it is. Each assignment writes straight back to the store (even an equal one;
// the store writes its file only when the text changes) and notifies only when the value changed.
// Main thread only.
class Prefs final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showActivity READ showActivity WRITE setShowActivity NOTIFY showActivityChanged)
    Q_PROPERTY(bool replaceHUD READ replaceHUD WRITE setReplaceHUD NOTIFY replaceHUDChanged)
    Q_PROPERTY(bool haptics READ haptics WRITE setHaptics NOTIFY hapticsChanged)
    Q_PROPERTY(double openDelay READ openDelay WRITE setOpenDelay NOTIFY openDelayChanged)
    Q_PROPERTY(DisplayChoice display READ display WRITE setDisplay NOTIFY displayChanged)
    Q_PROPERTY(AccentChoice accent READ accent WRITE setAccent NOTIFY accentChanged)
    Q_PROPERTY(bool useArtworkColor READ useArtworkColor WRITE setUseArtworkColor NOTIFY useArtworkColorChanged)
    Q_PROPERTY(bool hudPercentage READ hudPercentage WRITE setHudPercentage NOTIFY hudPercentageChanged)
    Q_PROPERTY(bool glow READ glow WRITE setGlow NOTIFY glowChanged)
    Q_PROPERTY(bool cameraStatus READ cameraStatus WRITE setCameraStatus NOTIFY cameraStatusChanged)
    Q_PROPERTY(bool screenStatus READ screenStatus WRITE setScreenStatus NOTIFY screenStatusChanged)
    Q_PROPERTY(bool lockScreen READ lockScreen WRITE setLockScreen NOTIFY lockScreenChanged)
    Q_PROPERTY(bool showHandle READ showHandle WRITE setShowHandle NOTIFY showHandleChanged)
    Q_PROPERTY(bool hasLaunchedBefore READ hasLaunchedBefore WRITE setHasLaunchedBefore NOTIFY
                   hasLaunchedBeforeChanged)

public:
    // Registers the defaults and loads every value from `store`, which must outlive the object.
    explicit Prefs(KeyValueStore& store, QObject* parent = nullptr);

    // The process-wide instance over the user's settings file, created once on first use.
    static Prefs& shared();

    // The longest hover delay the settings offer; a longer stored one is not valid.
    static constexpr double maxOpenDelay = 0.4;
    // The registered defaults: every key but "hasLaunchedBefore".
    static QVariantMap registeredDefaults();

    KeyValueStore& store() const { return m_store; }

    bool showActivity() const { return m_showActivity; }
    bool replaceHUD() const { return m_replaceHUD; }
    bool haptics() const { return m_haptics; }
    double openDelay() const { return m_openDelay; }
    DisplayChoice display() const { return m_display; }
    AccentChoice accent() const { return m_accent; }
    bool useArtworkColor() const { return m_useArtworkColor; }
    bool hudPercentage() const { return m_hudPercentage; }
    bool glow() const { return m_glow; }
    bool cameraStatus() const { return m_cameraStatus; }
    bool screenStatus() const { return m_screenStatus; }
    bool lockScreen() const { return m_lockScreen; }
    bool hasLaunchedBefore() const { return m_hasLaunchedBefore; }
    // A screen without a camera housing shows a small handle at the top centre while idle, so the
    // player can be reached without music playing.
    bool showHandle() const { return m_showHandle; }
    // The width of the built-in panel's camera housing in points, set by hand in the settings file
    // for a machine whose housing the program does not know; none when unset or not a width.
    std::optional<double> notchWidth() const { return m_notchWidth; }

    void setShowActivity(bool v);
    void setReplaceHUD(bool v);
    void setHaptics(bool v);
    void setOpenDelay(double v);
    void setDisplay(DisplayChoice v);
    void setAccent(AccentChoice v);
    void setUseArtworkColor(bool v);
    void setHudPercentage(bool v);
    void setGlow(bool v);
    void setCameraStatus(bool v);
    void setScreenStatus(bool v);
    void setLockScreen(bool v);
    void setHasLaunchedBefore(bool v);
    void setShowHandle(bool v);

signals:
    void showActivityChanged();
    void replaceHUDChanged();
    void hapticsChanged();
    void openDelayChanged();
    void displayChanged();
    void accentChanged();
    void useArtworkColorChanged();
    void hudPercentageChanged();
    void glowChanged();
    void cameraStatusChanged();
    void screenStatusChanged();
    void lockScreenChanged();
    void hasLaunchedBeforeChanged();
    void showHandleChanged();

private:
    // Each reader checks the stored value: a missing one gives the key's default, an invalid one
    // too, with one line on standard error naming the key and the value.
    bool readBool(const QString& key, bool fallback = false) const;
    double readOpenDelay() const;
    template <typename Choice>
    Choice readChoice(const QString& key, std::optional<Choice> (*fromRaw)(const QString&), Choice preset,
                      const char* names) const;
    std::optional<double> readNotchWidth() const;
    void assignBool(bool& field, bool v, const QString& key, void (Prefs::*changed)());

    KeyValueStore& m_store;
    QVariantMap m_registered;

    bool m_showActivity = true;
    bool m_replaceHUD = true;
    bool m_haptics = true;
    double m_openDelay = 0.12;
    DisplayChoice m_display = DisplayChoice::builtIn;
    AccentChoice m_accent = AccentChoice::white;
    bool m_useArtworkColor = true;
    bool m_hudPercentage = false;
    bool m_glow = true;
    bool m_cameraStatus = true;
    bool m_screenStatus = true;
    bool m_lockScreen = true;
    bool m_hasLaunchedBefore = false;
    bool m_showHandle = true;
    std::optional<double> m_notchWidth;
};

} // namespace velmora
