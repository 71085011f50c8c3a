#pragma once

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

struct xcb_connection_t;

namespace velmora {

// Keeps the notch panels above the desktop. They are override-redirect windows: GNOME draws those
// above its top bar, where it draws every managed window (docks kept above included) beneath it,
// and no window manager tiles, decorates, focuses or lists them. No manager keeps them above
// either, so this does: it watches the root's children (SubstructureNotify on Qt's connection)
// and raises the panels when a managed window goes over them. Unmanaged windows (menus, tooltips)
// and managed menus, tooltips and notifications that open over a panel stay above it. Nothing is
// polled; at rest nothing runs. Should another program keep pushing its window over the panels,
// the raises pause after a burst and come back later, so neither program spins.
class X11Stacking final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // More raises than this within `burstSeconds` mean a fight over the top: pause.
    static constexpr int burstRaises = 8;
    static constexpr int burstSeconds = 2;
    static constexpr int firstPauseSeconds = 2;
    static constexpr int longestPauseSeconds = 64;

    explicit X11Stacking(QObject* parent = nullptr);
    ~X11Stacking() override;

    void addPanel(uint32_t window);
    void removePanel(uint32_t window);
    // Looks again soon, e.g. after a panel was shown.
    void scheduleCheck();

    // How often the panels were raised, and whether raising pauses now.
    int raises() const { return m_raises; }
    bool isPaused() const { return m_pause.isActive(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void check();
    // Restacks the panels, in their order, right above `over`.
    void raisePanels(const std::vector<uint32_t>& order, uint32_t over);
    bool mayStayAbove(uint32_t toplevel);
    bool isPanel(uint32_t window) const;

    xcb_connection_t* m_conn = nullptr;
    uint32_t m_root = 0;
    uint32_t m_windowType = 0;
    std::vector<uint32_t> m_allowedAbove; // window types that open over the panels on purpose
    std::vector<uint32_t> m_panels;
    std::unordered_map<uint32_t, uint32_t> m_sibling; // each root child's last known sibling below
    std::unordered_map<uint32_t, bool> m_allowed;     // mayStayAbove, per root child
    bool m_checkPending = false;

    int m_raises = 0;
    QElapsedTimer m_clock;
    std::deque<qint64> m_recent; // times of the latest raises, ms
    QTimer m_pause;
    int m_pauseSeconds = firstPauseSeconds;
};

} // namespace velmora
