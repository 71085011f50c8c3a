/*
 * Grabs a fixed set of keys on the X root window and asks a callback, for each press or release,
 * whether the focused window should get it too. create() brings up the connection, turns keysyms
 * into key codes, grabs them and only then stores the callback. From there the socket notifier
 * drives readEvents(), which drains the queue into handleEvent(), where translate() builds what
 * the callback receives. The lookup and grab helpers use m_conn unchecked, so ensureConnected()
 * must have succeeded before they run.
 */
#include "platform/linux/x11/X11MediaKeys.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
// xkb.h names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>
#include <set>

namespace velmora {
namespace {

// xcb hands out replies as malloc'ed blocks owned by the caller, so they need free(), not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// The keys we take, by keysym, and the auxiliary key type code each becomes.
struct MediaKey {
    uint32_t keysym;
    quint32 auxCode;
};
constexpr MediaKey mediaKeys[] = {
    {0x1008FF13, 0}, // XF86AudioRaiseVolume → sound up
    {0x1008FF11, 1}, // XF86AudioLowerVolume → sound down
    {0x1008FF02, 2}, // XF86MonBrightnessUp → brightness up
    {0x1008FF03, 3}, // XF86MonBrightnessDown → brightness down
    {0x1008FF12, 7}, // XF86AudioMute → mute
};
constexpr uint32_t numLockKeysym = 0xFF7F;

constexpr quint32 keyDownState = 0x0A;
constexpr quint32 keyUpState = 0x0B;

} // namespace

X11MediaKeys::X11MediaKeys(QByteArray displayName, QObject* parent)
    : QObject(parent), m_displayName(std::move(displayName)) {}

X11MediaKeys::~X11MediaKeys() {
    destroy();
    disconnect();
}

// Lock bits in `xState` have no counterpart in the flags, so CapsLock or NumLock never changes the
// event.
SystemDefinedEvent X11MediaKeys::translate(quint32 auxCode, quint32 keyState, bool repeat, quint32 xState) {
    quint64 flags = 0;
    if (xState & XCB_MOD_MASK_SHIFT) flags |= shiftFlag;
    if (xState & XCB_MOD_MASK_CONTROL) flags |= controlFlag;
    if (xState & XCB_MOD_MASK_1) flags |= optionFlag;  // Alt
    if (xState & XCB_MOD_MASK_4) flags |= commandFlag; // Super
    // Key code type in bits 16 and up, state in bits 8 to 15, repeat in bit 0: a first press of
    // mute (7, 0x0A) gives 0x70A00, its auto-repeat 0x70A01.
    const qint64 data1 = qint64((auxCode << 16) | (keyState << 8) | (repeat ? 1u : 0u));
    return SystemDefinedEvent{systemDefined, auxControlButtons, data1, flags};
}

// Keeps a working connection and replaces a broken one, which also forgets the grabs made on it.
// Every failure path goes through disconnect(), so m_conn is either usable or null afterwards.
bool X11MediaKeys::ensureConnected() {
    if (m_conn && !xcb_connection_has_error(m_conn)) return true;
    disconnect();
    int screen = 0;
    m_conn = xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), &screen);
    // xcb_connect() reports failure through an error state, not a null pointer, and even a failed
    // connection has to be released.
    if (xcb_connection_has_error(m_conn)) {
        disconnect();
        return false;
    }
    // `screen` is the number in the display name: ":0.1" gives 1, so one step leads to the second
    // root. Running out of screens leaves m_root 0, which is refused below.
    auto it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.rem ? it.data->root : 0;

    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(m_conn, &xcb_input_id);
    bool xi2 = false;
    if (xinput && xinput->present) {
        Reply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(m_conn, xcb_input_xi_query_version(m_conn, 2, 0), nullptr));
        xi2 = version && version->major_version >= 2;
    }
    if (!xi2 || m_root == 0) {
        disconnect();
        return false;
    }

    // Without detectable auto-repeat a held key would send a release before every repeated press.
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(m_conn, &xcb_xkb_id);
    // Optional: without XKB the connection still counts as good. The extension must be enabled by
    // the use request before the server accepts its other requests.
    if (xkb && xkb->present) {
        Reply<xcb_xkb_use_extension_reply_t> use(
            xcb_xkb_use_extension_reply(m_conn, xcb_xkb_use_extension(m_conn, 1, 0), nullptr));
        if (use && use->supported) {
            const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
            free(xcb_xkb_per_client_flags_reply(
                m_conn, xcb_xkb_per_client_flags(m_conn, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
                nullptr));
        }
    }

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_conn), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11MediaKeys::readEvents);
    return true;
}

void X11MediaKeys::disconnect() {
    // The notifier goes first, while the descriptor it watches is still open.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_conn) xcb_disconnect(m_conn);
    m_conn = nullptr;
    m_root = 0;
    m_grabbed.clear();
    m_held.clear();
}

// Not a pure query: it may open the connection, which a later create() then reuses.
bool X11MediaKeys::isTrusted() {
    return ensureConnected();
}

std::vector<uint8_t> X11MediaKeys::keycodesFor(uint32_t keysym) {
    std::vector<uint8_t> found;
    const xcb_setup_t* setup = xcb_get_setup(m_conn);
    // X key codes lie between 8 and 255, so the count is at most 248 and fits the uint8_t below.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        m_conn, xcb_get_keyboard_mapping(m_conn, setup->min_keycode, uint8_t(count)), nullptr));
    if (!mapping || mapping->keysyms_per_keycode == 0) return found;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    for (int i = 0; i < length; ++i) {
        if (syms[i] != keysym) continue;
        // The mapping is one flat array with a fixed number of keysyms per key code. With a
        // minimum of 8 and 7 keysyms each, index 800 belongs to code 8 + 800 / 7 = 122.
        const auto code = uint8_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
        // A keysym may sit in several columns of one key code. Codes come in ascending order, so
        // comparing with the last one found removes the duplicates.
        if (found.empty() || found.back() != code) found.push_back(code);
    }
    return found;
}

// NumLock has no fixed modifier bit, so it is looked up: found in row 4 of the modifier table, it
// gives 1 << 4 = 0x10. Returns 0 when no modifier carries it.
uint16_t X11MediaKeys::numLockMask() {
    const std::vector<uint8_t> numLock = keycodesFor(numLockKeysym);
    Reply<xcb_get_modifier_mapping_reply_t> mods(
        xcb_get_modifier_mapping_reply(m_conn, xcb_get_modifier_mapping(m_conn), nullptr));
    if (!mods || numLock.empty()) return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.get());
    const int perModifier = mods->keycodes_per_modifier;
    // Unused slots in the table hold key code 0, which must not count as a match.
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i)
            for (uint8_t code : numLock)
                if (code != 0 && codes[modifier * perModifier + i] == code) return uint16_t(1u << modifier);
    return 0;
}

// Replaces any earlier interception. On failure no callback is set and no grab is kept.
bool X11MediaKeys::create(Callback callback) {
    destroy();
    if (!ensureConnected()) return false;

    for (const MediaKey& key : mediaKeys)
        for (uint8_t code : keycodesFor(key.keysym))
            m_grabbed.emplace(code, key.auxCode);

    // Passive grabs match the modifiers exactly. Alt alone is left out: those keys stay with the
    // desktop. The lock modifiers must not change anything, so each set is taken with all of them.
    const uint16_t numLock = numLockMask();
    // A set, because combinations coincide when numLock is 0: 48 sets with a NumLock bit of its
    // own, 24 without.
    std::set<uint16_t> modifiers;
    for (int base : {0, int(XCB_MOD_MASK_SHIFT), XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1})
        for (int control : {0, int(XCB_MOD_MASK_CONTROL)})
            for (int super : {0, int(XCB_MOD_MASK_4)})
                for (int lock : {0, int(XCB_MOD_MASK_LOCK)})
                    for (int num : {0, int(numLock)})
                        modifiers.insert(uint16_t(base | control | super | lock | num));
    m_grabbedModifiers.assign(modifiers.begin(), modifiers.end());
    m_lockMasks = uint16_t(XCB_MOD_MASK_LOCK | numLock);

    std::set<std::pair<uint8_t, uint16_t>> all;
    for (const auto& [code, aux] : m_grabbed)
        for (uint16_t mods : m_grabbedModifiers)
            all.emplace(code, mods);
    m_refused = grab(all);
    // Several key codes can share one auxiliary code, so distinct codes are compared with the
    // missing ones. With no key code found both counts are 0, and creation fails as well.
    std::set<quint32> keys;
    for (const auto& [code, aux] : m_grabbed)
        keys.insert(aux);
    if (xcb_connection_has_error(m_conn) || missingKeys().size() == keys.size()) {
        ungrabAll();
        return false;
    }
    m_callback = std::move(callback);
    // The round trips above may have queued events that the socket will not report again.
    QMetaObject::invokeMethod(this, &X11MediaKeys::readEvents, Qt::QueuedConnection);
    return true;
}

std::set<std::pair<uint8_t, uint16_t>>
X11MediaKeys::grab(const std::set<std::pair<uint8_t, uint16_t>>& combinations) {
    // All requests go out before the first is checked, so the wait for the server is shared
    // instead of repeated per combination.
    std::vector<std::pair<std::pair<uint8_t, uint16_t>, xcb_void_cookie_t>> cookies;
    for (const auto& [code, mods] : combinations)
        cookies.push_back(
            {{code, mods},
             xcb_grab_key_checked(m_conn, 0, m_root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC)});
    std::set<std::pair<uint8_t, uint16_t>> refused;
    for (const auto& [combination, cookie] : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_conn, cookie)) {
            refused.insert(combination); // BadAccess: another client holds this combination
            free(error);
        }
    }
    return refused;
}

std::vector<quint32> X11MediaKeys::missingKeys() {
    std::set<quint32> missing;
    for (const auto& [code, mods] : m_refused) {
        const auto key = m_grabbed.find(code);
        // With CapsLock 0x02 and NumLock 0x10, a refusal at 0x12 leaves nothing after masking and
        // makes the key missing; one at 0x40 (Super) does not.
        if (key != m_grabbed.end() && (mods & ~m_lockMasks) == 0) missing.insert(key->second);
    }
    return {missing.begin(), missing.end()};
}

void X11MediaKeys::retryMissing() {
    if (!m_callback || m_refused.empty() || !m_conn || xcb_connection_has_error(m_conn)) return;
    // Asks again only for what was refused; combinations already held are untouched, and
    // missingKeys() shows the new result.
    m_refused = grab(m_refused);
    xcb_flush(m_conn);
}

void X11MediaKeys::ungrabAll() {
    if (m_conn && !xcb_connection_has_error(m_conn)) {
        // Releases only our own grabs, also where another client's grab refused ours.
        for (const auto& [code, aux] : m_grabbed)
            for (uint16_t mods : m_grabbedModifiers)
                xcb_ungrab_key(m_conn, code, m_root, mods);
        xcb_flush(m_conn);
    }
    m_grabbed.clear();
    m_grabbedModifiers.clear();
    m_refused.clear();
}

// The connection stays open. A press still queued finds no callback and is replayed by
// handleEvent(), so it does not leave the keyboard frozen.
void X11MediaKeys::destroy() {
    ungrabAll();
    m_callback = nullptr;
    m_held.clear();
}

void X11MediaKeys::readEvents() {
    if (!m_conn) return;
    // Drains everything: xcb may have read several events at once, and the notifier does not fire
    // for those already in its queue.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn)) {
        handleEvent(event);
        free(event);
        if (!m_conn) return;
    }
    // Polling returns null for an empty queue and for a broken connection alike, so the two are
    // told apart here.
    if (xcb_connection_has_error(m_conn)) {
        // The server is gone, and our grabs with it.
        m_callback = nullptr;
        disconnect();
    }
}

void X11MediaKeys::handleEvent(const void* raw) {
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    // The top bit only marks events sent by another client.
    const uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
    const auto* key = static_cast<const xcb_key_press_event_t*>(raw);
    const bool press = type == XCB_KEY_PRESS;

    bool swallow = false;
    const auto grabbed = m_grabbed.find(key->detail);
    if (grabbed != m_grabbed.end() && m_callback) {
        // Tested before the insert below: the first press finds the code absent, later ones
        // without a release between them are repeats.
        const bool repeat = press && m_held.count(key->detail);
        if (press)
            m_held.insert(key->detail);
        else
            m_held.erase(key->detail);
        const Callback callback = m_callback; // the callback may destroy the interception
        swallow = callback(systemDefined,
                           translate(grabbed->second, press ? keyDownState : keyUpState, repeat, key->state));
    }
    // The callback can call back into this object and lose the connection.
    if (!m_conn) return;
    // The press froze the keyboard: a passed key goes on to the focused window, a swallowed one
    // nowhere. A release needs nothing: once the press was replayed the release is not ours.
    if (press)
        xcb_allow_events(m_conn, swallow ? XCB_ALLOW_ASYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD, key->time);
    // Until this request leaves the buffer, the keyboard stays frozen for the whole desktop.
    xcb_flush(m_conn);
}

} // namespace velmora
