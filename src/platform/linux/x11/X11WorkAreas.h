#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>

#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace velmora {

// What the desktop takes of each monitor, as its window manager publishes it on the root window:
// the work area its panels leave free (GNOME's per-monitor `_GTK_WORKAREAS_D<n>`, else the
// monitor's share of `_NET_WORKAREA`) and whether the active window fills a monitor in the
// fullscreen state. Under weston, which publishes no work area, its shell's top panel is read from
// weston.ini. Follows them from property and configure events on Qt's own connection, so
// a panel that moves, appears or goes away is seen at once and nothing polls. Coordinates are the
// X server's pixels. Main thread only.
class X11WorkAreas final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11WorkAreas(QObject* parent = nullptr);
    ~X11WorkAreas() override;

    // Whether an X server is there to ask.
    bool isAvailable() const { return m_conn != nullptr; }
    // The free part of the monitor at `monitor`; the whole monitor when nothing sane is published.
    QRect workArea(const QRect& monitor) const;
    // Whether a fullscreen window is active over the monitor at `monitor`.
    bool hasFullscreenWindow(const QRect& monitor) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void changed();

private:
    bool readWorkAreas();
    bool readActiveWindow();
    bool readFullscreen();
    bool isOwnWindow(uint32_t window) const;

    xcb_connection_t* m_conn = nullptr;
    uint32_t m_root = 0;
    uint32_t m_netWorkArea = 0;
    uint32_t m_currentDesktop = 0;
    uint32_t m_activeWindow = 0;
    uint32_t m_wmState = 0;
    uint32_t m_fullscreenState = 0;
    uint32_t m_gtkWorkAreas = 0; // of the current desktop

    // weston publishes no work area: the height of its shell's top panel instead, 0 elsewhere.
    int m_westonPanel = 0;
    std::vector<QRect> m_perMonitor;
    std::optional<QRect> m_desktop;
    uint32_t m_active = 0; // the active window whose state and geometry are watched
    QRect m_fullscreen;    // the active window's frame while it is fullscreen
};

} // namespace velmora
