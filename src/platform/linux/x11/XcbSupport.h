#pragma once

// Small helpers for talking to the X server on Qt's own xcb connection.

#include <QGuiApplication>
#include <QScreen>
#include <QString>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace velmora::xcb {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

inline xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Whether Qt's X server is XWayland: its extension says so, or (before it had one, and once the
// connection is gone) the names of its outputs.
inline bool isXWayland(xcb_connection_t* conn) {
    static constexpr char name[] = "XWAYLAND";
    if (conn && !xcb_connection_has_error(conn)) {
        const Reply<xcb_query_extension_reply_t> reply(
            xcb_query_extension_reply(conn, xcb_query_extension(conn, sizeof name - 1, name), nullptr));
        if (reply && reply->present) return true;
    }
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [](const QScreen* s) { return s->name().startsWith(QLatin1String(name)); });
}

// The root window of the screen Qt opened, as xcb_connect took it from DISPLAY.
inline xcb_window_t qtRoot(xcb_connection_t* conn) {
    int screenNumber = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screenNumber) == 0) screenNumber = 0;
    std::free(host);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : XCB_NONE;
}

// Qt's connection and its root window, or nullptr and XCB_NONE when there is no X server.
struct QtDisplay {
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = XCB_NONE;
};
inline QtDisplay qtDisplay() {
    xcb_connection_t* conn = qtConnection();
    const xcb_window_t root = conn ? qtRoot(conn) : XCB_NONE;
    return root ? QtDisplay{conn, root} : QtDisplay{};
}

inline xcb_atom_t atom(xcb_connection_t* conn, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// A property of 32-bit values (CARDINAL, ATOM, WINDOW), up to `limit` of them; empty when it is
// missing or of another format.
inline std::vector<uint32_t> values32(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t property,
                                      uint32_t limit = 1024) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, limit), nullptr));
    if (!reply || reply->format != 32) return {};
    // Copied by size rather than from a pointer range: GCC 12 at -O2 takes the range for memory it
    // may not free (a false -Wfree-nonheap-object).
    std::vector<uint32_t> values(size_t(std::max(0, xcb_get_property_value_length(reply.get())) / 4));
    if (!values.empty()) std::memcpy(values.data(), xcb_get_property_value(reply.get()), values.size() * 4);
    return values;
}

// The name the window manager gives itself (_NET_WM_NAME of its _NET_SUPPORTING_WM_CHECK window);
// empty without one.
inline QString windowManagerName(xcb_connection_t* conn, xcb_window_t root) {
    const std::vector<uint32_t> check = values32(conn, root, atom(conn, "_NET_SUPPORTING_WM_CHECK"), 1);
    if (check.empty()) return {};
    Reply<xcb_get_property_reply_t> name(xcb_get_property_reply(
        conn,
        xcb_get_property(conn, 0, check.front(), atom(conn, "_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr));
    if (!name || name->format != 8) return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                             xcb_get_property_value_length(name.get()));
}

// This client's event selection on a window of another client (or the root), widened or narrowed
// without touching what Qt itself selected there.
inline void changeEventMask(xcb_connection_t* conn, xcb_window_t window, uint32_t add, uint32_t remove = 0) {
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr));
    if (!attrs) return;
    const uint32_t mask = (attrs->your_event_mask | add) & ~remove;
    if (mask == attrs->your_event_mask) return;
    // The window may be gone by now; that error is nobody's business.
    xcb_discard_reply(conn,
                      xcb_change_window_attributes_checked(conn, window, XCB_CW_EVENT_MASK, &mask).sequence);
}

} // namespace velmora::xcb
