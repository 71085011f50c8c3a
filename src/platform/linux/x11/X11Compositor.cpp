/*
 * Tracks whether a compositing manager runs on the X screen in use, by watching who owns that
 * screen's compositing selection. The constructor finds the screen, interns the selection's name,
 * subscribes to owner changes through XFixes and then reads the current owner. From then on the
 * native event filter keeps the owner and the active state up to date and emits the signals.
 * Without an X11 connection the constructor stops at once.
 */
#include "platform/linux/x11/X11Compositor.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <string>

namespace velmora {

X11Compositor::X11Compositor(QObject* parent) : QObject(parent) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    m_conn = x11 ? x11->connection() : nullptr;
    if (!m_conn) return;

    // The screen number of the display Qt opened, as xcb_connect took it from DISPLAY.
    int screenNumber = 0;
    char* host = nullptr;
    int display = 0;
    // A return of 0 means the display name could not be parsed, so screen 0 is taken. A display of
    // ":0.1" gives screen 1, and so the selection _NET_WM_CM_S1.
    if (xcb_parse_display(nullptr, &host, &display, &screenNumber) == 0) screenNumber = 0;
    std::free(host);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) return;
    const xcb_window_t root = it.data->root;

    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
    auto* atom = xcb_intern_atom_reply(
        m_conn, xcb_intern_atom(m_conn, 0, uint16_t(name.size()), name.c_str()), nullptr);
    if (!atom) return;
    m_selection = atom->atom;
    std::free(atom);

    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(m_conn, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        // XFixes requires a client to negotiate the version before its other requests; the reply
        // itself is not needed and is freed at once.
        std::free(xcb_xfixes_query_version_reply(m_conn, xcb_xfixes_query_version(m_conn, 5, 0), nullptr));
        // The server assigns each extension its first event code, so the code to look for is known
        // only at run time.
        m_selectionNotify = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        // Subscribing comes before asking for the owner, so a change between the two still arrives
        // as an event.
        xcb_xfixes_select_selection_input(m_conn, root, m_selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        qGuiApp->installNativeEventFilter(this);
    }
    if (auto* owner =
            xcb_get_selection_owner_reply(m_conn, xcb_get_selection_owner(m_conn, m_selection), nullptr)) {
        m_owner = owner->owner;
        m_active = m_owner != XCB_NONE;
        std::free(owner);
    }
}

X11Compositor::~X11Compositor() {
    // The application object may already be gone when this is destroyed.
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool X11Compositor::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!m_selectionNotify || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client with SendEvent; it is masked off to compare
    // the bare type.
    if ((event->response_type & 0x7f) != m_selectionNotify) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != m_selection) return false;
    const bool active = notify->owner != XCB_NONE;
    // A first owner emits both signals, a direct handover from one window to another only
    // ownerChanged(), and the loss of the owner only activeChanged(false).
    const bool newOwner = active && notify->owner != m_owner;
    m_owner = notify->owner;
    if (active != m_active) {
        m_active = active;
        emit activeChanged(active);
    }
    if (newOwner) emit ownerChanged();
    return false; // others may watch selections too
}

} // namespace velmora
