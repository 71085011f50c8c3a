#include "hud/SystemHUD.h"

#include "prefs/Prefs.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {
constexpr double trustPollInterval = 2.0;
// Retrying the keys soon after they come free matters more than batching this wake-up.
constexpr double trustPollTolerance = 0.1;
} // namespace

SystemHUD::SystemHUD(MainQueue& queue, Prefs& prefs, Backends backends, ShowHUD showHUD,
                     BuiltInScreen builtInScreen, QObject* parent)
    : QObject(parent), m_queue(queue), m_prefs(prefs), m_backends(std::move(backends)),
      m_showHUD(std::move(showHUD)), m_builtInScreen(std::move(builtInScreen)),
      m_volume(queue, *m_backends.audio), m_keys(*m_backends.keys), m_brightness(*m_backends.brightness) {
    if (m_backends.route == KeyRoute::gnome && m_backends.gnomeSettings)
        m_gnome = std::make_unique<GnomeKeys>(*m_backends.gnomeSettings, prefs.store(), m_backends.program);
}

SystemHUD::~SystemHUD() {
    if (m_trustTimer) m_trustTimer->cancel();
}

void SystemHUD::start() {
    m_volume.onChange = [weak = QPointer<SystemHUD>(this)](float volume, bool muted) {
        if (weak) weak->volumeChanged(volume, muted);
    };
    m_keys.handler = [weak = QPointer<SystemHUD>(this)](const MediaKeyTap::Press& press) {
        return weak ? weak->handlePress(press) : false;
    };
    if (m_gnome) m_gnome->recover();
    update();
}

void SystemHUD::update() {
    if (!m_prefs.replaceHUD()) {
        m_keys.stop();
        stopTrustPolling();
        if (m_gnome) m_gnome->giveBack();
        return;
    }
    // On GNOME the keys come through its own shortcuts (after "Use Velmora"); a grab of ours
    // would race its daemon's.
    if (m_backends.route == KeyRoute::gnome) return;
    if (!m_keys.start()) startTrustPolling();
}

KeysNotice SystemHUD::keysNotice() {
    if (!m_prefs.replaceHUD()) return KeysNotice::none;
    if (m_backends.route == KeyRoute::gnome)
        return m_gnome && m_gnome->holdsKeys() ? KeysNotice::desktopHolds : KeysNotice::none;
    if (!isWaitingForKeys()) return KeysNotice::none;
    return m_backends.route == KeyRoute::portal ? KeysNotice::bindCommands : KeysNotice::heldElsewhere;
}

bool SystemHUD::takeOverDesktopKeys() {
    return m_gnome && m_prefs.replaceHUD() && m_gnome->takeOver();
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
    const float step = press.fine ? fineStep : coarseStep;
    using Key = MediaKeyTap::Key;
    if (press.key == Key::brightnessUp || press.key == Key::brightnessDown)
        return stepBrightness(press, step);

    if (!m_volume.canSetVolume()) return false;
    if (press.key == Key::mute) {
        m_volume.setMuted(!m_volume.isMuted());
    } else {
        // Any step unmutes, a step down too.
        if (m_volume.isMuted()) m_volume.setMuted(false);
        const int direction = press.key == Key::volumeUp ? 1 : -1;
        m_volume.setVolume(steppedLevel(m_volume.volume(), step, direction));
    }
    if (m_showHUD) m_showHUD(HUDKind::volume, double(m_volume.volume()), m_volume.isMuted());
    return true;
}

bool SystemHUD::stepBrightness(const MediaKeyTap::Press& press, float step) {
    const std::optional<quint32> display = m_builtInScreen ? m_builtInScreen() : std::nullopt;
    if (!display) return false;
    const std::optional<float> current = m_brightness.brightness(*display);
    if (!current) return false;
    const float level = steppedLevel(*current, step, press.key == MediaKeyTap::Key::brightnessUp ? 1 : -1);
    if (!m_brightness.setBrightness(*display, level)) return false;
    if (m_showHUD) m_showHUD(HUDKind::brightness, double(level), false);
    return true;
}

void SystemHUD::volumeChanged(float volume, bool muted) {
    if (!m_prefs.replaceHUD()) return;
    if (m_showHUD) m_showHUD(HUDKind::volume, double(std::clamp(volume, 0.0f, 1.0f)), muted);
}

} // namespace velmora
