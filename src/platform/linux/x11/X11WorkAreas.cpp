/*
 * Works out how much of each monitor the desktop leaves free and where a fullscreen window lies,
 * from properties on the X root window and on the active window. The constructor selects events
 * and takes a first reading; after that the native event filter reads again whatever an event
 * touches. The read functions store the new value and return true only if it differs, and the
 * filter then emits the change signal. Queries by monitor answer from this stored state, apart
 * from the root size, which is asked for on each call.
 */
#include "platform/linux/x11/X11WorkAreas.h"

#include "platform/WorkArea.h"
#include "platform/linux/desktop/WestonPanel.h"
#include "platform/linux/x11/XcbSupport.h"

#include <QWindow>

#include <string>

namespace velmora {
namespace {

// Every four values make one x, y, width, height rectangle; an incomplete tail is dropped, so ten
// values give two. The signed casts keep negative positions intact.
std::vector<QRect> quads(const std::vector<uint32_t>& v) {
    std::vector<QRect> out;
    for (size_t i = 0; i + 4 <= v.size(); i += 4)
        out.emplace_back(int32_t(v[i]), int32_t(v[i + 1]), int32_t(v[i + 2]), int32_t(v[i + 3]));
    return out;
}

// Property changes report a new window state; structure events report moves, resizes and
// destruction.
constexpr uint32_t activeWindowEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

} // namespace

X11WorkAreas::X11WorkAreas(QObject* parent) : QObject(parent) {
    const xcb::QtDisplay display = xcb::qtDisplay();
    m_conn = display.conn;
    m_root = display.root;
    if (!m_conn) return;
    m_netWorkArea = xcb::atom(m_conn, "_NET_WORKAREA");
    m_currentDesktop = xcb::atom(m_conn, "_NET_CURRENT_DESKTOP");
    m_activeWindow = xcb::atom(m_conn, "_NET_ACTIVE_WINDOW");
    m_wmState = xcb::atom(m_conn, "_NET_WM_STATE");
    m_fullscreenState = xcb::atom(m_conn, "_NET_WM_STATE_FULLSCREEN");
    // Selected before the first reads, so a change that happens between the two still arrives as
    // an event.
    xcb::changeEventMask(m_conn, m_root, XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_flush(m_conn);
    qGuiApp->installNativeEventFilter(this);
    readWorkAreas();
    readActiveWindow();
    if (xcb::windowManagerName(m_conn, m_root) == QLatin1String("Weston WM"))
        m_westonPanel = westonTopPanelHeight(westonConfigText());
}

X11WorkAreas::~X11WorkAreas() {
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
    if (m_conn && m_active && !isOwnWindow(m_active)) {
        xcb::changeEventMask(m_conn, m_active, 0, activeWindowEvents);
        xcb_flush(m_conn);
    }
}

QRect X11WorkAreas::workArea(const QRect& monitor) const {
    if (!m_conn) return monitor;
    xcb::Reply<xcb_get_geometry_reply_t> root(
        xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, m_root), nullptr));
    const QRect rootRect = root ? QRect(0, 0, root->width, root->height) : monitor;
    // Used only if neither property gave an area: with a panel of 32, a 1920x1080 monitor at 0,0
    // leaves 0,32 1920x1048.
    if (m_perMonitor.empty() && !m_desktop && m_westonPanel > 0)
        return monitorWorkArea(monitor, {monitor.adjusted(0, m_westonPanel, 0, 0)}, std::nullopt, rootRect);
    return monitorWorkArea(monitor, m_perMonitor, m_desktop, rootRect);
}

bool X11WorkAreas::hasFullscreenWindow(const QRect& monitor) const {
    // The centre decides, so a window covering the left of two monitors does not count for the
    // right one.
    return !m_fullscreen.isEmpty() && m_fullscreen.contains(monitor.center());
}

bool X11WorkAreas::readWorkAreas() {
    const std::vector<uint32_t> current = xcb::values32(m_conn, m_root, m_currentDesktop, 1);
    const uint32_t desktop = current.empty() ? 0 : current.front();
    const std::string gtkName = "_GTK_WORKAREAS_D" + std::to_string(desktop);
    // The name depends on the current desktop, so the atom is renewed here; the event filter
    // compares against it.
    m_gtkWorkAreas = xcb::atom(m_conn, gtkName.c_str());

    std::vector<QRect> perMonitor = quads(xcb::values32(m_conn, m_root, m_gtkWorkAreas));
    const std::vector<QRect> all = quads(xcb::values32(m_conn, m_root, m_netWorkArea));
    std::optional<QRect> whole;
    // The list has one rectangle per desktop: desktop 1 takes the second. If the list is too
    // short, the value stays unset.
    if (desktop < all.size()) whole = all[desktop];
    if (perMonitor == m_perMonitor && whole == m_desktop) return false;
    m_perMonitor = std::move(perMonitor);
    m_desktop = whole;
    return true;
}

bool X11WorkAreas::isOwnWindow(uint32_t window) const {
    for (const QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && uint32_t(w->winId()) == window) return true;
    return false;
}

bool X11WorkAreas::readActiveWindow() {
    const std::vector<uint32_t> active = xcb::values32(m_conn, m_root, m_activeWindow, 1);
    const uint32_t window = active.empty() ? 0 : active.front();
    if (window != m_active) {
        // Our own windows keep the events Qt selected on them.
        if (m_active && !isOwnWindow(m_active)) xcb::changeEventMask(m_conn, m_active, 0, activeWindowEvents);
        m_active = window;
        if (m_active) xcb::changeEventMask(m_conn, m_active, activeWindowEvents);
        xcb_flush(m_conn);
    }
    return readFullscreen();
}

bool X11WorkAreas::readFullscreen() {
    // Stays null without a fullscreen window or when a query fails, which counts as no fullscreen.
    QRect frame;
    if (m_active) {
        bool fullscreen = false;
        for (uint32_t state : xcb::values32(m_conn, m_active, m_wmState, 64))
            fullscreen = fullscreen || state == m_fullscreenState;
        if (fullscreen) {
            xcb::Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, m_active), nullptr));
            // A window's own geometry is relative to its parent, often a window manager's frame,
            // so the origin is translated to root coordinates.
            xcb::Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
                m_conn, xcb_translate_coordinates(m_conn, m_active, m_root, 0, 0), nullptr));
            if (geometry && origin)
                frame = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        }
    }
    if (frame == m_fullscreen) return false;
    m_fullscreen = frame;
    return true;
}

bool X11WorkAreas::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!m_conn || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    bool changedNow = false;
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (e->window == m_root) {
            if (e->atom == m_netWorkArea || e->atom == m_gtkWorkAreas || e->atom == m_currentDesktop)
                changedNow = readWorkAreas();
            else if (e->atom == m_activeWindow)
                changedNow = readActiveWindow();
        } else if (e->window == m_active && e->atom == m_wmState) {
            changedNow = readFullscreen();
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        // Events selected on the root can report the same move again; only the window's own copy
        // counts.
        if (m_active && e->window == m_active && e->event == m_active) changedNow = readFullscreen();
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (m_active && e->window == m_active) {
            // Cleared first, so the read below drops the fullscreen frame without querying a
            // destroyed window.
            m_active = 0;
            changedNow = readFullscreen();
        }
        break;
    }
    default:
        break;
    }
    if (changedNow) emit changed();
    return false; // Qt watches these properties too
}

} // namespace velmora
