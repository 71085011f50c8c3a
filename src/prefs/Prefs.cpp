/*
 * Turns the store's loose entries into typed fields and back. The constructor runs one reader per
 * key, with three outcomes: absent gives the preset silently, valid gives the stored value,
 * anything else is reported and gives the preset. From then on the getters answer from the fields
 * and the store is not read again, so a later change made directly in it goes unseen here. Setters
 * update the field, then the store, then signal.
 */
#include "prefs/Prefs.h"

#include "platform/KeyValueStore.h"
#include "platform/linux/desktop/SettingsStore.h"

#include <cmath>

namespace velmora {
namespace {
// These are the stored names: after a rename, values saved under the old one read as missing.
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

// notchWidth has no entry here either, since being unset is a meaning of its own there
// (std::nullopt) and no number could stand for it.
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

namespace {

// One line on standard error for a stored value that is not valid for its key.
void reportInvalid(const QString& key, const QVariant& stored, const char* expected, const QString& used) {
    qWarning("velmora: the setting %s=%s is not %s; using %s", qPrintable(key),
             qPrintable(stored::describe(stored)), expected, qPrintable(used));
}

} // namespace

Prefs::Prefs(KeyValueStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_registered(registeredDefaults()) {
    // The readers use m_store and m_registered, so they can run only after the initialiser list.
    // They assign the fields directly, and loading therefore neither writes to the store nor emits
    // a signal.
    m_showActivity = readBool(kShowActivity);
    m_replaceHUD = readBool(kReplaceHUD);
    m_haptics = readBool(kHaptics);
    m_openDelay = readOpenDelay();
    // For the two choices the preset is passed here and m_registered is not consulted, so a new
    // default has to be changed both here and in registeredDefaults().
    m_display = readChoice(kDisplay, displayChoiceFromRaw, DisplayChoice::builtIn, "builtIn, main or all");
    m_lockScreen = readBool(kLockScreen);
    m_accent = readChoice(kAccent, accentChoiceFromRaw, AccentChoice::white,
                          "white, blue, purple, pink, red, orange, yellow, green or teal");
    m_useArtworkColor = readBool(kUseArtworkColor);
    m_glow = readBool(kGlow);
    m_cameraStatus = readBool(kCameraStatus);
    m_screenStatus = readBool(kScreenStatus);
    m_hudPercentage = readBool(kHudPercentage);
    // A settings file that was there but could not be read was written by an earlier launch.
    m_hasLaunchedBefore = readBool(kHasLaunchedBefore, store.foundUnreadableFile());
    m_showHandle = readBool(kShowHandle);
    m_notchWidth = readNotchWidth();
}

Prefs& Prefs::shared() {
    static Prefs prefs(SettingsStore::shared());
    return prefs;
}

// `fallback` counts only for a key without a registered default; for the others the registered
// value wins whatever is passed. Thus hasLaunchedBefore, when missing, takes the constructor's
// argument, while a missing hudPercentage gives the registered false.
bool Prefs::readBool(const QString& key, bool fallback) const {
    const QVariant v = m_store.value(key);
    const bool preset = m_registered.contains(key) ? m_registered.value(key).toBool() : fallback;
    if (!v.isValid()) return preset;
    if (const auto b = stored::toBool(v)) return *b;
    reportInvalid(key, v, "true or false", preset ? QStringLiteral("true") : QStringLiteral("false"));
    return preset;
}

double Prefs::readOpenDelay() const {
    const QVariant v = m_store.value(kOpenDelay);
    const double preset = m_registered.value(kOpenDelay).toDouble();
    if (!v.isValid()) return preset;
    const auto d = stored::toDouble(v);
    // Both ends are allowed: 0 and 0.4 pass, 0.41 does not. NaN fails the comparisons and is
    // reported like any other bad value.
    if (d && *d >= 0 && *d <= maxOpenDelay) return *d;
    reportInvalid(kOpenDelay, v, "a number of seconds from 0 to 0.4", QString::number(preset));
    return preset;
}

// `Choice` is deduced from the parser and the preset, and it also selects the rawValue overload
// that names the preset in the message. Text the parser does not know and values that are not text
// end in the same report.
template <typename Choice>
Choice Prefs::readChoice(const QString& key, std::optional<Choice> (*fromRaw)(const QString&), Choice preset,
                         const char* names) const {
    const QVariant v = m_store.value(key);
    if (!v.isValid()) return preset;
    // Only text names a choice: a number that happens to read as "2" does not.
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
        if (const auto c = fromRaw(v.toString())) return *c;
    reportInvalid(key, v, qPrintable(QStringLiteral("one of %1").arg(QLatin1String(names))), rawValue(preset));
    return preset;
}

std::optional<double> Prefs::readNotchWidth() const {
    const QVariant v = m_store.value(kNotchWidth);
    if (!v.isValid()) return std::nullopt;
    // Hand-edited: only a positive number counts; no screen is 10000 points wide.
    const auto w = stored::toDouble(v);
    // Both bounds are excluded, and NaN and infinity fail the test too. An invalid width ends as
    // std::nullopt, just like an unset one, but with a report.
    if (w && *w > 0 && *w < 10000) return *w;
    reportInvalid(kNotchWidth, v, "a width in points above 0 and below 10000", QStringLiteral("the known width"));
    return std::nullopt;
}

// The comparison has to come before the field is overwritten. The signal comes last, so a slot
// that calls the getter already sees the new value. The store is written even without a change,
// which records a value that was only a default: with showActivity missing, setShowActivity(true)
// stores true and emits nothing.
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
    // Stored as the name, not the enum's number, because readChoice accepts nothing but text.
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
