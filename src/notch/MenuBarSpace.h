#pragma once

#include <QRectF>
#include <QtGlobal>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class MainQueue;
class SerialQueue;
class StatusItemSource;

// Measures the free room in the menu bar right of each notch: the distance from the notch's right
// edge to the leftmost status item. The status items are read on a serial background queue; the
// result comes back on the main thread.
class MenuBarSpace {
public:
    // One per notch that has a camera housing; x in points, growing to the right.
    struct Probe {
        quint32 displayID = 0;
        double notchRight = 0;  // x of the notch's right edge
        double screenRight = 0; // x of the screen's right edge
    };
    // The top edge of one connected screen, in global coordinates with the origin at the top-left
    // of the primary screen and y growing downwards.
    struct Band {
        double left = 0;
        double top = 0;
        double width = 0;
        double right() const { return left + width; }
    };
    // Display id to the free room in points; none when no measurement is available.
    using Result = std::map<quint32, std::optional<double>>;
    using Completion = std::function<void(Result)>;

    // Status items whose top is this close to a screen's top belong to its menu bar.
    static constexpr double bandTolerance = 6.0;
    // Seconds after which the list of status-item owners is scanned anew.
    static constexpr double ownersLifetime = 30.0;
    static constexpr const char* queueLabel = "org.velmora.Velmora.menubar";

    // Reads the X11 system tray on a queue of its own.
    explicit MenuBarSpace(MainQueue& main);
    MenuBarSpace(MainQueue& main, std::unique_ptr<StatusItemSource> source,
                 std::unique_ptr<SerialQueue> queue);
    ~MenuBarSpace();
    MenuBarSpace(const MenuBarSpace&) = delete;
    MenuBarSpace& operator=(const MenuBarSpace&) = delete;

    // Call on the main thread. Returns at once; the measurement waits its turn on the queue, and
    // `completion` runs exactly once, later, on the main queue.
    void measure(std::vector<Probe> probes, std::vector<Band> bands, Completion completion);

private:
    // On the queue.
    Result measureNow(const std::vector<Probe>& probes, const std::vector<Band>& bands);
    std::vector<QRectF> statusItemFrames();

    MainQueue& m_main;
    std::unique_ptr<StatusItemSource> m_source;
    // Touched only on the queue.
    std::vector<qint32> m_owners;
    double m_ownersDate = -std::numeric_limits<double>::infinity(); // expired from the start
    // Last, so it is destroyed first: its queued work finishes while everything above still exists.
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace velmora
