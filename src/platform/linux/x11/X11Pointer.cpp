#include "platform/linux/x11/X11Pointer.h"

#include "platform/linux/x11/XcbSupport.h"

#include <QCursor>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace velmora {

QPointF X11Pointer::location() {
    // Qt's xcb cursor answers with a QueryPointer and maps the pixels to its screens' points.
    return QCursor::pos();
}

Qt::MouseButtons X11Pointer::pressedButtons() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (!conn) return Qt::NoButton;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    auto* reply = xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root), nullptr);
    if (!reply) return Qt::NoButton;
    Qt::MouseButtons buttons;
    if (reply->mask & XCB_KEY_BUT_MASK_BUTTON_1) buttons |= Qt::LeftButton;
    if (reply->mask & XCB_KEY_BUT_MASK_BUTTON_2) buttons |= Qt::MiddleButton;
    if (reply->mask & XCB_KEY_BUT_MASK_BUTTON_3) buttons |= Qt::RightButton;
    std::free(reply);
    return buttons;
}

bool X11Pointer::mayLoseTrack() {
    if (!m_mayLoseTrack) {
        // GNOME Shell's XWayland does tell its X clients when the pointer goes on to the shell or a
        // Wayland window (its scenes close the player on leaving without this): there a pointer
        // resting on the open player must keep it open.
        const xcb::QtDisplay x = xcb::qtDisplay();
        const QString wm = x.conn ? xcb::windowManagerName(x.conn, x.root) : QString();
        m_mayLoseTrack = xcb::isXWayland(x.conn) && !wm.startsWith(QLatin1String("GNOME Shell")) &&
                         wm != QLatin1String("Mutter");
    }
    return *m_mayLoseTrack;
}

} // namespace velmora
