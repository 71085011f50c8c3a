#include "prefs/Prefs.h"

#include "platform/KeyValueStore.h"
#include "platform/linux/desktop/SettingsStore.h"

#include <cmath>

namespace velmora {
namespace {
const QString kShowActivity = QStringLiteral("showActivity");
const QString kReplaceHUD = QStringLiteral("replaceHUD");
const QString kHaptics = QStringLiteral("haptics");
const QString kOpenDelay = QStringLiteral("openDelay");
const QString kDisplay = QStringLiteral("display");
const QString kAccent = QStringLiteral("accent");
const QString kUseArtworkColor = QStringLiteral("useArtworkColor");
const QString kHudPercentage = QStringLiteral("hudPercentage");
const QString kGlow = QStringLiteral("glow");
const QString kCameraStatus = QStringLiteral("cameraStatus");
const QString kScreenStatus = QStringLiteral("screenStatus");
const QString kLockScreen = QStringLiteral("lockScreen");
const QString kHasLaunchedBefore = QStringLiteral("hasLaunchedBefore");
const QString kShowHandle = QStringLiteral("showHandle");
const QString kNotchWidth = QStringLiteral("notchWidth");
} // namespace

QVariantMap Prefs::registeredDefaults() {
    return {
        {kShowActivity, true},   {kReplaceHUD, true},      {kHaptics, true},
        {kOpenDelay, 0.12},      {kDisplay, QStringLiteral("builtIn")},
        {kAccent, QStringLiteral("white")},
        {kUseArtworkColor, true}, {kHudPercentage, false}, {kGlow, true},
        {kCameraStatus, true},   {kScreenStatus, true},    {kLockScreen, true},
        {kShowHandle, true},
    };
}

Prefs::Prefs(KeyValueStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_registered(registeredDefaults()) {
    m_showActivity = readBool(kShowActivity);
    m_replaceHUD = readBool(kReplaceHUD);
    m_haptics = readBool(kHaptics);
    m_openDelay = stored::toDouble(read(kOpenDelay));
    m_display = displayChoiceFromRaw(stored::toString(read(kDisplay)).value_or(QString()))
                    .value_or(DisplayChoice::builtIn);
    m_lockScreen = readBool(kLockScreen);
    m_accent = accentChoiceFromRaw(stored::toString(read(kAccent)).value_or(QString()))
                   .value_or(AccentChoice::white);
    m_useArtworkColor = readBool(kUseArtworkColor);
    m_glow = readBool(kGlow);
    m_cameraStatus = readBool(kCameraStatus);
    m_screenStatus = readBool(kScreenStatus);
    m_hudPercentage = readBool(kHudPercentage);
    m_hasLaunchedBefore = readBool(kHasLaunchedBefore);
    m_showHandle = readBool(kShowHandle);
    // Hand-edited: only a finite, positive number counts; no screen is 10000 points wide.
    const double w = stored::toDouble(read(kNotchWidth));
    if (std::isfinite(w) && w > 0 && w < 10000) m_notchWidth = w;
}

Prefs& Prefs::shared() {
    static SettingsStore store(SettingsStore::defaultPath());
    static Prefs prefs(store);
    return prefs;
}

QVariant Prefs::read(const QString& key) const {
    QVariant v = m_store.value(key);
    return v.isValid() ? v : m_registered.value(key);
}

bool Prefs::readBool(const QString& key) const {
    return stored::toBool(read(key));
}

void Prefs::assignBool(bool& field, bool v, const QString& key, void (Prefs::*changed)()) {
    const bool differs = field != v;
    field = v;
    m_store.setValue(key, v);
    if (differs) emit(this->*changed)();
}

void Prefs::setShowActivity(bool v) { assignBool(m_showActivity, v, kShowActivity, &Prefs::showActivityChanged); }
void Prefs::setReplaceHUD(bool v) { assignBool(m_replaceHUD, v, kReplaceHUD, &Prefs::replaceHUDChanged); }
void Prefs::setHaptics(bool v) { assignBool(m_haptics, v, kHaptics, &Prefs::hapticsChanged); }
void Prefs::setUseArtworkColor(bool v) {
    assignBool(m_useArtworkColor, v, kUseArtworkColor, &Prefs::useArtworkColorChanged);
}
void Prefs::setHudPercentage(bool v) { assignBool(m_hudPercentage, v, kHudPercentage, &Prefs::hudPercentageChanged); }
void Prefs::setGlow(bool v) { assignBool(m_glow, v, kGlow, &Prefs::glowChanged); }
void Prefs::setCameraStatus(bool v) { assignBool(m_cameraStatus, v, kCameraStatus, &Prefs::cameraStatusChanged); }
void Prefs::setScreenStatus(bool v) { assignBool(m_screenStatus, v, kScreenStatus, &Prefs::screenStatusChanged); }
void Prefs::setLockScreen(bool v) { assignBool(m_lockScreen, v, kLockScreen, &Prefs::lockScreenChanged); }
void Prefs::setHasLaunchedBefore(bool v) {
    assignBool(m_hasLaunchedBefore, v, kHasLaunchedBefore, &Prefs::hasLaunchedBeforeChanged);
}

void Prefs::setShowHandle(bool v) { assignBool(m_showHandle, v, kShowHandle, &Prefs::showHandleChanged); }

void Prefs::setOpenDelay(double v) {
    // NaN never equals itself, so assigning NaN always counts as a change.
    const bool differs = !(m_openDelay == v);
    m_openDelay = v;
    m_store.setValue(kOpenDelay, v);
    if (differs) emit openDelayChanged();
}

void Prefs::setDisplay(DisplayChoice v) {
    const bool differs = m_display != v;
    m_display = v;
    m_store.setValue(kDisplay, rawValue(v));
    if (differs) emit displayChanged();
}

void Prefs::setAccent(AccentChoice v) {
    const bool differs = m_accent != v;
    m_accent = v;
    m_store.setValue(kAccent, rawValue(v));
    if (differs) emit accentChanged();
}

} // namespace velmora
