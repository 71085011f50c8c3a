#include "hud/MediaKeyTap.h"

namespace velmora {
namespace {

constexpr quint32 keyDown = 0x0A;

// The auxiliary key type codes that are ours; the others (caps lock, help, power, …) pass.
std::optional<MediaKeyTap::Key> keyForCode(quint32 code) {
    switch (code) {
    case 0:
        return MediaKeyTap::Key::volumeUp;
    case 1:
        return MediaKeyTap::Key::volumeDown;
    case 2:
        return MediaKeyTap::Key::brightnessUp;
    case 3:
        return MediaKeyTap::Key::brightnessDown;
    case 7:
        return MediaKeyTap::Key::mute;
    default:
        return std::nullopt;
    }
}

} // namespace

MediaKeyTap::MediaKeyTap(MediaKeySource& source) : m_source(source) {}

MediaKeyTap::~MediaKeyTap() {
    stop();
}

bool MediaKeyTap::start() {
    if (m_installed) return true;
    if (!m_source.isTrusted()) return false;
    // The source lives no longer than this tap's installation: stop() removes the callback.
    m_installed = m_source.create([this](quint32 type, const std::optional<SystemDefinedEvent>& event) {
        return handleEvent(type, event);
    });
    return m_installed;
}

void MediaKeyTap::stop() {
    if (m_installed) m_source.destroy();
    m_installed = false;
    m_swallowedDown.clear();
}

bool MediaKeyTap::handleEvent(quint32 type, const std::optional<SystemDefinedEvent>& event) {
    if (type >= MediaKeySource::disabledByTimeout) {
        if (m_installed) m_source.enable();
        return false;
    }
    if (!event) return false;
    if (event->type != MediaKeySource::systemDefined || event->subtype != MediaKeySource::auxControlButtons)
        return false;

    const auto data1 = quint32(quint64(event->data1) & 0xFFFFFFFFu);
    const quint32 code = data1 >> 16;
    const quint32 state = (data1 >> 8) & 0xFF;
    if (code >= 8) return false;
    const std::optional<Key> key = keyForCode(code);
    if (!key) return false;

    if (state == keyDown) {
        // Auto-repeats carry the same state and count as presses of their own.
        const bool shift = event->modifierFlags & MediaKeySource::shiftFlag;
        const bool option = event->modifierFlags & MediaKeySource::optionFlag;
        if (option && !shift) return false;
        if (!handler) return false;
        if (!handler(Press{*key, option})) return false;
        m_swallowedDown.insert(*key);
        return true;
    }
    return m_swallowedDown.erase(*key) > 0;
}

} // namespace velmora
