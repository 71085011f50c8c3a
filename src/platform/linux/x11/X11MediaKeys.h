#pragma once

#include "platform/MediaKeySource.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace velmora {

// Media keys taken from X11 by passive grabs on the root window, on a connection of our own.
//
// The volume, mute and brightness keys are grabbed with every modifier set the key tap handles
// (none, Shift, Shift+Alt, each also with Control and with Super, never Alt alone), each with and
// without CapsLock and NumLock. The keyboard is grabbed synchronously: a key the callback passes is
// replayed to the focused window, one it swallows goes nowhere. Auto-repeat is detectable, so a held
// key gives repeated presses and one release. Each key event is handed on as the system-defined
// event the tap decodes.
//
// Each combination is grabbed on its own: one that another client holds (BadAccess; e.g. Plasma's
// Meta+Mute for the microphone) is left to it and the others are still ours. A key whose plain
// combination is held is missing; creation fails only when every key is.
//
// Trusted means: the X server is reachable and has XInput 2. Main thread only.
class X11MediaKeys final : public QObject, public MediaKeySource {
    Q_OBJECT
public:
    // An empty display name means $DISPLAY.
    explicit X11MediaKeys(QByteArray displayName = {}, QObject* parent = nullptr);
    ~X11MediaKeys() override;

    bool isTrusted() override;
    bool create(Callback callback) override;
    // The server never switches a grab off by itself: nothing to turn back on.
    void enable() override {}
    void destroy() override;
    std::vector<quint32> missingKeys() override;
    void retryMissing() override;

    // The event a key event becomes, for an X key code among the grabbed ones; `keyState` 0x0A for
    // a press, 0x0B for a release; `xState` the X modifier mask of the event.
    static SystemDefinedEvent translate(quint32 auxCode, quint32 keyState, bool repeat, quint32 xState);

private:
    bool ensureConnected();
    void disconnect();
    void readEvents();
    void handleEvent(const void* event);
    std::vector<uint8_t> keycodesFor(uint32_t keysym);
    uint16_t numLockMask();
    void ungrabAll();
    // Grabs every combination in `combinations` (key code, modifiers); the ones refused.
    std::set<std::pair<uint8_t, uint16_t>> grab(const std::set<std::pair<uint8_t, uint16_t>>& combinations);

    QByteArray m_displayName;
    xcb_connection_t* m_conn = nullptr;
    uint32_t m_root = 0;
    QSocketNotifier* m_notifier = nullptr;
    Callback m_callback;
    std::map<uint8_t, quint32> m_grabbed; // X key code → auxiliary key type code
    std::vector<uint16_t> m_grabbedModifiers;
    std::set<std::pair<uint8_t, uint16_t>> m_refused; // combinations another client holds
    uint16_t m_lockMasks = 0; // CapsLock and NumLock: a grab without them counts as plain
    std::set<uint8_t> m_held; // key codes down, to tell auto-repeats
};

} // namespace velmora
