#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;

namespace velmora {

// Whether a compositing manager runs on Qt's X screen: the `_NET_WM_CM_S<n>` selection has an
// owner. Follows the owner through XFixes selection events on Qt's own connection, so a
// compositor that starts, stops or is replaced later is seen at once and nothing polls.
class X11Compositor final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11Compositor(QObject* parent = nullptr);
    ~X11Compositor() override;

    bool isActive() const { return m_active; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void activeChanged(bool active);
    // Another compositing manager took the screen over (a restart, `--replace`, or the first one).
    void ownerChanged();

private:
    xcb_connection_t* m_conn = nullptr;
    uint32_t m_selection = 0;
    uint8_t m_selectionNotify = 0; // XFixes' SelectionNotify event code on this connection; 0: none
    uint32_t m_owner = 0;
    bool m_active = false;
};

} // namespace velmora
