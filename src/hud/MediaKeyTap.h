#pragma once

#include "platform/MediaKeySource.h"

#include <functional>
#include <optional>
#include <set>

namespace velmora {

// Intercepts the volume, mute and brightness keys, reports each key-down to one handler and swallows
// the key (down and its up) when the handler says it handled it. Knows nothing of volume,
// brightness or the notch. Main thread only.
class MediaKeyTap {
public:
    enum class Key { volumeUp, volumeDown, mute, brightnessUp, brightnessDown };

    struct Press {
        Key key = Key::volumeUp;
        bool fine = false; // Shift and Option both held: quarter-size steps

        friend bool operator==(const Press&, const Press&) = default;
    };

    // True: handled, swallow the key. Absent: every key passes.
    using Handler = std::function<bool(const Press&)>;

    // `source` must outlive the tap.
    explicit MediaKeyTap(MediaKeySource& source);
    ~MediaKeyTap();
    MediaKeyTap(const MediaKeyTap&) = delete;
    MediaKeyTap& operator=(const MediaKeyTap&) = delete;

    // May be replaced at any time.
    Handler handler;

    // Installs the interception; true when it is installed (also when it already was).
    bool start();
    // Removes it and forgets the swallowed downs, so a later key-up passes.
    void stop();
    bool isInstalled() const { return m_installed; }
    const std::set<Key>& swallowedDown() const { return m_swallowedDown; }

    // One intercepted event; true swallows it.
    bool handleEvent(quint32 type, const std::optional<SystemDefinedEvent>& event);

private:
    MediaKeySource& m_source;
    bool m_installed = false;
    std::set<Key> m_swallowedDown;
};

} // namespace velmora
