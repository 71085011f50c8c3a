#include "platform/linux/x11/X11Stacking.h"

#include "platform/linux/x11/XcbSupport.h"

#include <algorithm>

namespace velmora {
namespace {

// The window type of a root child: on the child itself (unmanaged windows) or on the client a
// window manager's frame holds, one or two levels down.
uint32_t findWindowType(xcb_connection_t* conn, uint32_t window, uint32_t typeAtom, int depth) {
    const auto types = xcb::values32(conn, window, typeAtom, 8);
    if (!types.empty()) return types.front();
    if (depth == 0) return XCB_NONE;
    xcb::Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr));
    if (!tree) return XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i)
        if (const uint32_t type = findWindowType(conn, children[i], typeAtom, depth - 1)) return type;
    return XCB_NONE;
}

} // namespace

X11Stacking::X11Stacking(QObject* parent) : QObject(parent) {
    m_clock.start();
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &X11Stacking::scheduleCheck);
    const xcb::QtDisplay display = xcb::qtDisplay();
    m_conn = display.conn;
    m_root = display.root;
    if (!m_conn) return;
    m_windowType = xcb::atom(m_conn, "_NET_WM_WINDOW_TYPE");
    for (const char* name :
         {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
          "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_COMBO",
          "_NET_WM_WINDOW_TYPE_DND", "_KDE_NET_WM_WINDOW_TYPE_ON_SCREEN_DISPLAY"})
        m_allowedAbove.push_back(xcb::atom(m_conn, name));
    xcb::changeEventMask(m_conn, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    xcb_flush(m_conn);
    qGuiApp->installNativeEventFilter(this);
}

X11Stacking::~X11Stacking() {
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

void X11Stacking::addPanel(uint32_t window) {
    if (!isPanel(window)) m_panels.push_back(window);
}

void X11Stacking::removePanel(uint32_t window) {
    m_panels.erase(std::remove(m_panels.begin(), m_panels.end(), window), m_panels.end());
}

bool X11Stacking::isPanel(uint32_t window) const {
    return std::find(m_panels.begin(), m_panels.end(), window) != m_panels.end();
}

void X11Stacking::scheduleCheck() {
    if (!m_conn || m_checkPending || m_panels.empty()) return;
    m_checkPending = true;
    // After the events of this batch: one look at the stacking for all of them.
    QMetaObject::invokeMethod(this, &X11Stacking::check, Qt::QueuedConnection);
}

bool X11Stacking::mayStayAbove(uint32_t toplevel) {
    const auto it = m_allowed.find(toplevel);
    if (it != m_allowed.end()) return it->second;
    const uint32_t type = findWindowType(m_conn, toplevel, m_windowType, 2);
    const bool allowed = type != XCB_NONE && std::find(m_allowedAbove.begin(), m_allowedAbove.end(), type) !=
                                                 m_allowedAbove.end();
    m_allowed.emplace(toplevel, allowed);
    return allowed;
}

void X11Stacking::check() {
    m_checkPending = false;
    if (m_pause.isActive() || m_panels.empty()) return;
    xcb::Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, m_root), nullptr));
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());

    // The panels from the bottom up, and what stands above the lowest of them.
    std::vector<uint32_t> panels;
    int lowest = n;
    for (int i = 0; i < n; ++i)
        if (isPanel(children[i])) {
            panels.push_back(children[i]);
            lowest = std::min(lowest, i);
        }
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    std::vector<uint32_t> above;
    for (int i = lowest + 1; i < n; ++i)
        if (!isPanel(children[i])) {
            above.push_back(children[i]);
            cookies.push_back(xcb_get_window_attributes(m_conn, children[i]));
        }
    // The highest managed window above a panel that is no menu, tooltip or notification: the
    // panels go right above it, so menus and tooltips higher up stay over them.
    uint32_t highest = XCB_NONE;
    for (size_t i = 0; i < above.size(); ++i) {
        xcb::Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(m_conn, cookies[i], nullptr));
        if (!a || a->override_redirect || a->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        if (!mayStayAbove(above[i])) highest = above[i];
    }
    if (highest != XCB_NONE) raisePanels(panels, highest);
}

void X11Stacking::raisePanels(const std::vector<uint32_t>& order, uint32_t over) {
    const qint64 now = m_clock.elapsed();
    while (!m_recent.empty() && now - m_recent.front() > burstSeconds * 1000)
        m_recent.pop_front();
    if (m_recent.empty()) m_pauseSeconds = firstPauseSeconds; // calm again
    if (int(m_recent.size()) >= burstRaises) {
        // Someone pushes back every time: leave the top to them for a while.
        m_recent.clear();
        m_pause.start(m_pauseSeconds * 1000);
        m_pauseSeconds = std::min(m_pauseSeconds * 2, longestPauseSeconds);
        return;
    }
    m_recent.push_back(now);
    ++m_raises;
    // The stacking changes here: every window's next event counts again.
    m_sibling.clear();
    uint32_t sibling = over;
    for (uint32_t w : order) {
        const uint32_t values[] = {sibling, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(m_conn, w, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        sibling = w;
    }
    xcb_flush(m_conn);
}

bool X11Stacking::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!m_conn || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (e->event != m_root) break;
        // A move or resize with no restacking anywhere since keeps the sibling below: nothing
        // to look at. Any restacking makes every window's next event count again.
        const auto it = m_sibling.find(e->window);
        if (it != m_sibling.end() && it->second == e->above_sibling) break;
        m_sibling.clear();
        m_sibling.emplace(e->window, e->above_sibling);
        if (!e->override_redirect || isPanel(e->window)) scheduleCheck();
        break;
    }
    case XCB_MAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (e->event == m_root && !e->override_redirect) scheduleCheck();
        break;
    }
    case XCB_CIRCULATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
        if (e->event == m_root) scheduleCheck();
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (e->event != m_root) break;
        m_sibling.erase(e->window);
        m_allowed.erase(e->window);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        // A window that moves into a frame or back out is another top-level now.
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        m_allowed.erase(e->window);
        m_allowed.erase(e->parent);
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace velmora
