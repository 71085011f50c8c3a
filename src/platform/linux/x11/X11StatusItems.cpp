#include "platform/linux/x11/X11StatusItems.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>

namespace velmora {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

double monotonicNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

X11StatusItems::X11StatusItems(QByteArray displayName, double requestTimeout)
    : m_displayName(std::move(displayName)), m_timeout(requestTimeout) {}

X11StatusItems::~X11StatusItems() {
    disconnect();
}

void X11StatusItems::disconnect() {
    if (m_conn) xcb_disconnect(m_conn);
    m_conn = nullptr;
    m_roots.clear();
    m_selections.clear();
}

bool X11StatusItems::ensureConnected() {
    if (m_conn && !xcb_connection_has_error(m_conn)) return true;
    disconnect();
    m_conn = xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), nullptr);
    if (xcb_connection_has_error(m_conn)) {
        disconnect();
        return false;
    }
    // Ask for every screen's selection atom at once, then collect the answers.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_conn)); it.rem; xcb_screen_next(&it)) {
        m_roots.push_back(it.data->root);
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(m_roots.size() - 1);
        cookies.push_back(xcb_intern_atom(m_conn, 0, uint16_t(name.size()), name.c_str()));
    }
    bool stalled = false;
    for (const auto& cookie : cookies) {
        Reply<xcb_intern_atom_reply_t> reply(
            static_cast<xcb_intern_atom_reply_t*>(awaitReply(cookie.sequence, &stalled)));
        m_selections.push_back(reply ? reply->atom : 0);
    }
    // Without the atoms nothing can be asked: start over on the next call.
    if (stalled || xcb_connection_has_error(m_conn)) {
        disconnect();
        return false;
    }
    return true;
}

void* X11StatusItems::awaitReply(unsigned int sequence, bool* timedOut) {
    if (timedOut && *timedOut) {
        xcb_discard_reply(m_conn, sequence);
        return nullptr;
    }
    xcb_flush(m_conn);
    const double deadline = monotonicNow() + m_timeout;
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        // Reads what the socket holds without blocking; answers 1 once the reply (or its error)
        // is in, or when the connection is broken.
        if (xcb_poll_for_reply(m_conn, sequence, &reply, &error)) {
            std::free(error);
            dropEvents();
            return reply;
        }
        const double left = deadline - monotonicNow();
        if (left <= 0) {
            xcb_discard_reply(m_conn, sequence); // a late answer is thrown away when it comes
            dropEvents();
            if (timedOut) *timedOut = true;
            return nullptr;
        }
        pollfd fd{xcb_get_file_descriptor(m_conn), POLLIN, 0};
        ::poll(&fd, 1, int(std::ceil(left * 1000.0)));
    }
}

void X11StatusItems::dropEvents() {
    // We select no events, but the server sends some to every client (MappingNotify); unread
    // they would pile up for as long as the process runs.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_conn))
        std::free(event);
}

uint32_t X11StatusItems::trayOwner(qint32 screen) {
    if (screen < 0 || size_t(screen) >= m_selections.size() || m_selections[size_t(screen)] == 0) return 0;
    const auto cookie = xcb_get_selection_owner(m_conn, m_selections[size_t(screen)]);
    Reply<xcb_get_selection_owner_reply_t> reply(
        static_cast<xcb_get_selection_owner_reply_t*>(awaitReply(cookie.sequence, nullptr)));
    return reply ? reply->owner : 0;
}

bool X11StatusItems::isTrusted() {
    if (!ensureConnected()) return false;
    for (qint32 screen = 0; size_t(screen) < m_roots.size(); ++screen)
        if (trayOwner(screen) != 0) return true;
    return false;
}

std::vector<qint32> X11StatusItems::applications() {
    std::vector<qint32> screens;
    if (!ensureConnected()) return screens;
    for (qint32 screen = 0; size_t(screen) < m_roots.size(); ++screen)
        screens.push_back(screen);
    return screens;
}

bool X11StatusItems::hasStatusItems(qint32 owner) {
    return ensureConnected() && trayOwner(owner) != 0;
}

std::optional<std::vector<QRectF>> X11StatusItems::statusItems(qint32 owner) {
    if (!ensureConnected()) return std::nullopt;
    const xcb_window_t tray = trayOwner(owner);
    if (tray == 0) return std::nullopt;
    const xcb_window_t root = m_roots[size_t(owner)];

    Reply<xcb_query_tree_reply_t> tree(
        static_cast<xcb_query_tree_reply_t*>(awaitReply(xcb_query_tree(m_conn, tray).sequence, nullptr)));
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());

    // Three questions per embedded window, all sent before the first answer is awaited.
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    std::vector<Asked> asked;
    asked.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        asked.push_back({xcb_get_window_attributes(m_conn, children[i]),
                         xcb_get_geometry(m_conn, children[i]),
                         xcb_translate_coordinates(m_conn, children[i], root, 0, 0)});

    std::vector<QRectF> frames;
    bool stalled = false; // once one answer is late, the rest are not waited for
    for (const Asked& a : asked) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            static_cast<xcb_get_window_attributes_reply_t*>(awaitReply(a.attributes.sequence, &stalled)));
        Reply<xcb_get_geometry_reply_t> geometry(
            static_cast<xcb_get_geometry_reply_t*>(awaitReply(a.geometry.sequence, &stalled)));
        Reply<xcb_translate_coordinates_reply_t> origin(
            static_cast<xcb_translate_coordinates_reply_t*>(awaitReply(a.origin.sequence, &stalled)));
        // An icon that went away meanwhile answers with errors and is skipped.
        if (!attributes || !geometry || !origin) continue;
        // Only icons on screen take room: the tray keeps hidden ones unmapped.
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const double border = geometry->border_width;
        const double ratio = m_ratio.load();
        frames.emplace_back((origin->dst_x - border) / ratio, (origin->dst_y - border) / ratio,
                            (geometry->width + 2 * border) / ratio, (geometry->height + 2 * border) / ratio);
    }
    // A server that did not keep up, or a broken connection: this tray's items are left out of
    // this round rather than reported in part.
    if (stalled || xcb_connection_has_error(m_conn)) return std::nullopt;
    return frames;
}

} // namespace velmora
