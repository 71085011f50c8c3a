#pragma once

#include "platform/StatusItemSource.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>

struct xcb_connection_t;

namespace velmora {

// Status items from the X11 system tray: the icons embedded in the window that owns the
// `_NET_SYSTEM_TRAY_S<n>` selection of screen n, with their frames in root coordinates (which
// already have their origin at the top-left). An owner here is a screen number.
//
// Trusted means: the X server is reachable and some screen's tray has an owner. Every request
// waits at most `requestTimeout` for its reply, so a stalled server never blocks the caller for
// long. Use from one thread at a time; the connection is opened on first use and reopened after
// it breaks.
class X11StatusItems final : public StatusItemSource {
public:
    // An empty display name means $DISPLAY.
    explicit X11StatusItems(QByteArray displayName = {}, double requestTimeout = 0.05);
    ~X11StatusItems() override;
    X11StatusItems(const X11StatusItems&) = delete;
    X11StatusItems& operator=(const X11StatusItems&) = delete;

    // X pixels per point: frames are reported in points. Safe from any thread.
    void setDevicePixelRatio(double ratio) { m_ratio.store(ratio > 0 ? ratio : 1.0); }

    bool isTrusted() override;
    std::vector<qint32> applications() override;
    bool hasStatusItems(qint32 owner) override;
    std::optional<std::vector<QRectF>> statusItems(qint32 owner) override;

private:
    bool ensureConnected();
    void disconnect();
    // The window owning screen n's tray selection; 0 when there is none or no answer.
    uint32_t trayOwner(qint32 screen);
    // Waits for the reply to a request, at most the timeout; nullptr on an error or when the time
    // is up (then *timedOut is set). The caller frees the reply with free().
    void* awaitReply(unsigned int sequence, bool* timedOut);
    void dropEvents();

    QByteArray m_displayName;
    std::atomic<double> m_ratio{1.0};
    double m_timeout;
    xcb_connection_t* m_conn = nullptr;
    std::vector<uint32_t> m_roots;      // per screen
    std::vector<uint32_t> m_selections; // per screen: the _NET_SYSTEM_TRAY_S<n> atom, 0 if unknown
};

} // namespace velmora
