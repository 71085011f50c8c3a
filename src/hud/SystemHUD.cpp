#include "hud/SystemHUD.h"

#include "hud/KeyNames.h"
#include "prefs/Prefs.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {
constexpr double trustPollInterval = 2.0;
// Retrying the keys soon after they come free matters more than batching this wake-up.
constexpr double trustPollTolerance = 0.1;
// Between a desktop's handler letting the keys go and the take-over's second step.
constexpr double desktopLetGoPause = 1.0;
// Set while keys lent back at Quit wait to be taken over again at the next start.
const QString lentPref = QStringLiteral("desktopKeys/lentAtQuit");
// How long what the desktop's handler holds is taken as known.
constexpr double desktopAskInterval = 1.0;
// Where the desktop's own bindings wait while Velmora holds its keys, so that they can be put back
// exactly even after a crash: the one place that decides it.
KeyValueStore& savedBindingsStore(Prefs& prefs, KeyValueStore* saved) {
    return saved ? *saved : prefs.store();
}

} // namespace

SystemHUD::SystemHUD(MainQueue& queue, Prefs& prefs, Backends backends, ShowHUD showHUD,
                     BuiltInScreen builtInScreen, QObject* parent)
    : QObject(parent), m_queue(queue), m_prefs(prefs), m_backends(std::move(backends)),
      m_showHUD(std::move(showHUD)), m_builtInScreen(std::move(builtInScreen)),
      m_volume(queue, *m_backends.audio), m_keys(*m_backends.keys), m_brightness(*m_backends.brightness),
      m_saved(savedBindingsStore(prefs, m_backends.saved)) {
    if (m_backends.desktopKeys) m_desktop = m_backends.desktopKeys(m_saved);
}

SystemHUD::~SystemHUD() {
    for (const JobHandle& job : {m_trustTimer, m_missingTimer, m_shortcutsJob})
        if (job) job->cancel();
}

void SystemHUD::start() {
    m_volume.onChange = [weak = QPointer<SystemHUD>(this)](float volume, bool muted) {
        if (weak) weak->volumeChanged(volume, muted);
    };
    m_keys.handler = [weak = QPointer<SystemHUD>(this)](const MediaKeyTap::Press& press) {
        return weak ? weak->handlePress(press) : false;
    };
    if (m_desktop) m_desktop->recover();
    update();
    takeOverAgainAfterQuit();
}

void SystemHUD::lendKeysBack() {
    if (!m_desktop || !m_desktop->isTakenOver() || m_desktop->keysOutliveVelmora()) return;
    m_keys.stop();
    m_desktop->giveBack();
    m_saved.setValue(lentPref, true);
}

void SystemHUD::takeOverAgainAfterQuit() {
    if (!stored::toBool(m_saved.value(lentPref))) return;
    m_saved.remove(lentPref);
    // The user chose Velmora's keys; a Quit only lent them back. Turned off meanwhile: they stay.
    if (m_prefs.replaceHUD()) takeOverDesktopKeys();
}

void SystemHUD::update() {
    if (!m_prefs.replaceHUD()) {
        m_keys.stop();
        stopTrustPolling();
        stopRetryingMissing();
        if (m_shortcutsJob) m_shortcutsJob->cancel();
        m_shortcutsJob.reset();
        if (m_desktop) m_desktop->giveBack();
        m_desktopAskedAt = -1e9;
        return;
    }
    // On GNOME the keys come through its own shortcuts (after "Use Velmora"); a grab of ours
    // would race its daemon's.
    if (m_backends.route == KeyRoute::gnome) return;
    if (m_keys.isInstalled()) m_backends.keys->retryMissing(); // "Retry"
    if (!m_keys.start()) {
        startTrustPolling();
        return;
    }
    stopTrustPolling(); // taken by a call of our own ("Retry", a take-over), not by the timer
    followMissingKeys();
}

void SystemHUD::followMissingKeys() {
    // The portal tells by itself when the user confirmed its shortcuts; grabs must be tried.
    if (m_backends.route != KeyRoute::grabs || m_backends.keys->missingKeys().empty()) {
        stopRetryingMissing();
        return;
    }
    if (m_missingTimer) return;
    m_missingTimer = m_queue.every(trustPollInterval, trustPollTolerance, this, [this] {
        m_backends.keys->retryMissing();
        if (m_backends.keys->missingKeys().empty()) stopRetryingMissing();
    });
}

void SystemHUD::stopRetryingMissing() {
    if (!m_missingTimer) return;
    m_missingTimer->cancel();
    m_missingTimer.reset();
}

QStringList SystemHUD::missingKeyNames() {
    QStringList names;
    if (!m_keys.isInstalled()) return names;
    for (quint32 code : m_backends.keys->missingKeys())
        for (const KeyName& key : keyNames)
            if (key.auxCode == code) names << QString::fromLatin1(key.description);
    return names;
}

bool SystemHUD::desktopHolds() {
    if (!m_desktop) return false;
    const double now = m_queue.now();
    if (now - m_desktopAskedAt >= desktopAskInterval) {
        m_desktopHolds = m_desktop->holdsKeys();
        m_desktopAskedAt = now;
    }
    return m_desktopHolds;
}

QString SystemHUD::desktopHoldingKeys() {
    return desktopHolds() ? m_desktop->name() : QString();
}

bool SystemHUD::desktopShowsLevels() {
    if (desktopHolds()) return true;
    if (m_backends.route == KeyRoute::gnome) return false;
    // A program holds the X grabs: the desktop's handler. With no portal to bind through (sway and
    // other compositors with bindings) there is no display but ours.
    if (isWaitingForKeys()) return m_backends.route == KeyRoute::grabs;
    if (!m_keys.isInstalled()) return false;
    for (quint32 code : m_backends.keys->missingKeys())
        if (code != keyName(MediaKeyTap::Key::brightnessUp).auxCode &&
            code != keyName(MediaKeyTap::Key::brightnessDown).auxCode)
            return true; // a volume key: its handler shows every change of the volume
    return false;
}

KeysNotice SystemHUD::keysNotice() {
    if (!m_prefs.replaceHUD()) return KeysNotice::none;
    if (desktopHolds()) return KeysNotice::desktopHolds;
    if (m_backends.route == KeyRoute::gnome) return KeysNotice::none;
    const bool portal = m_backends.route == KeyRoute::portal;
    if (isWaitingForKeys()) return portal ? KeysNotice::bindCommands : KeysNotice::heldElsewhere;
    if (!m_keys.isInstalled() || m_backends.keys->missingKeys().empty()) return KeysNotice::none;
    return portal ? KeysNotice::awaitingConfirmation : KeysNotice::partlyHeld;
}

bool SystemHUD::takeOverDesktopKeys() {
    if (!m_desktop || !m_prefs.replaceHUD() || !m_desktop->releaseKeys()) return false;
    m_desktopAskedAt = -1e9;
    // A desktop's handler lets go of the keys when it hears of the change; a shortcut for the same
    // key added before that (GNOME), or a grab (X11), would be refused. The rest comes a moment
    // later.
    if (m_shortcutsJob) m_shortcutsJob->cancel();
    m_shortcutsJob = m_queue.after(desktopLetGoPause, this, [this] {
        m_shortcutsJob.reset();
        if (!m_prefs.replaceHUD()) return;
        m_desktop->finishTakeOver();
        m_desktopAskedAt = -1e9;
        update();
    });
    return true;
}

void SystemHUD::startTrustPolling() {
    if (m_trustTimer) return;
    m_trustTimer = m_queue.every(trustPollInterval, trustPollTolerance, this, [this] {
        if (!m_backends.keys->isTrusted()) return;
        stopTrustPolling();
        update();
    });
    emit isWaitingForKeysChanged();
}

void SystemHUD::stopTrustPolling() {
    if (!m_trustTimer) return;
    m_trustTimer->cancel();
    m_trustTimer.reset();
    emit isWaitingForKeysChanged();
}

float SystemHUD::steppedLevel(float current, float step, int direction) {
    const float n = std::round(current / step); // halves away from zero
    const float result = (n + float(direction)) * step;
    return std::clamp(result, 0.0f, 1.0f);
}

bool SystemHUD::handlePress(const MediaKeyTap::Press& press) {
    const std::optional<Level> level =
        isBrightnessKey(press.key)
            ? stepBrightness(press, m_brightness, m_builtInScreen ? m_builtInScreen() : std::nullopt)
            : stepVolume(press, m_volume);
    if (!level) return false;
    if (m_showHUD) m_showHUD(level->kind, level->level, level->muted);
    return true;
}

std::optional<SystemHUD::Level> SystemHUD::stepBrightness(const MediaKeyTap::Press& press,
                                                          DisplayBrightness& brightness,
                                                          std::optional<quint32> display) {
    if (!display) return std::nullopt;
    const std::optional<float> current = brightness.brightness(*display);
    if (!current) return std::nullopt;
    const float step = press.fine ? fineStep : coarseStep;
    const float level = steppedLevel(*current, step, press.key == MediaKeyTap::Key::brightnessUp ? 1 : -1);
    if (!brightness.setBrightness(*display, level)) return std::nullopt;
    return Level{HUDKind::brightness, double(level), false};
}

std::optional<SystemHUD::Level> SystemHUD::stepVolume(const MediaKeyTap::Press& press,
                                                      VolumeController& volume) {
    if (!volume.canSetVolume()) return std::nullopt;
    if (press.key == MediaKeyTap::Key::mute) {
        volume.setMuted(!volume.isMuted());
    } else {
        // Any step unmutes, a step down too.
        if (volume.isMuted()) volume.setMuted(false);
        const float step = press.fine ? fineStep : coarseStep;
        volume.setVolume(
            steppedLevel(volume.volume(), step, press.key == MediaKeyTap::Key::volumeUp ? 1 : -1));
    }
    return Level{HUDKind::volume, double(volume.volume()), volume.isMuted()};
}

void SystemHUD::volumeChanged(float volume, bool muted) {
    // Where the desktop's handler answers the keys it shows their changes itself; waiting for the
    // keys is the lasting state there, not a moment before a permission.
    if (!m_prefs.replaceHUD() || desktopShowsLevels()) return;
    if (m_showHUD) m_showHUD(HUDKind::volume, double(std::clamp(volume, 0.0f, 1.0f)), muted);
}

} // namespace velmora
