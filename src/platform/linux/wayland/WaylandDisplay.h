#pragma once

#include "platform/PanelWindow.h"
#include "platform/Pointer.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <map>
#include <memory>
#include <vector>

struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;
struct zwlr_layer_shell_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

class QSocketNotifier;

namespace velmora {

// One output of the compositor, as its wl_output and xdg-output events describe it.
struct WaylandOutput {
    void* owner = nullptr;  // the connection, for the output's callbacks
    quint32 globalName = 0; // the registry's name: stable while the output lives
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    QString name;       // the connector, e.g. "eDP-1" (wl_output v4 or xdg-output v2)
    QRect geometry;     // logical position and size in the compositor's space
    int scale = 1;      // wl_output.scale
    bool ready = false; // its first `done` has come
    // Set while events arrive, applied at `done`.
    QPoint position;
    QSize modeSize;
    int transform = 0;
    QPoint logicalPosition;
    QSize logicalSize;
};

// A surface that takes pointer events from the seat.
class WaylandPointerTarget {
public:
    virtual ~WaylandPointerTarget() = default;
    // Where the surface's top-left corner stands in global coordinates.
    virtual QPointF globalOrigin() const = 0;
    virtual void pointerEvent(const PanelPointerEvent& event) = 0;
};

// Velmora's own connection to the Wayland compositor, dispatched from the Qt main loop: the
// globals the panels need, the outputs, and the seat's pointer, routed to the surface under it.
// The pointer is only known while it is over one of our surfaces, which is all the notch asks.
// A broken connection or a protocol error is reported once through `failed`, after which the
// connection is left alone. Main thread only.
class WaylandDisplay final : public QObject, public Pointer {
    Q_OBJECT
public:
    // Connects to the compositor of WAYLAND_DISPLAY and reads its globals and outputs; nullptr
    // with the reason in `error` when there is none to connect to.
    static std::unique_ptr<WaylandDisplay> connectToCompositor(QString* error);
    ~WaylandDisplay() override;

    // Starts dispatching from the Qt main loop; needs the application object.
    void start();

    wl_display* display() const { return m_display; }
    wl_compositor* compositor() const { return m_compositor; }
    wl_shm* shm() const { return m_shm; }
    zwlr_layer_shell_v1* layerShell() const { return m_layerShell; }
    wp_viewporter* viewporter() const { return m_viewporter; }
    wp_fractional_scale_manager_v1* fractionalScale() const { return m_fractionalScale; }

    // Outputs in the compositor's order (the order its registry announced them).
    std::vector<const WaylandOutput*> outputs() const;
    const WaylandOutput* output(quint32 globalName) const;

    void addPointerTarget(wl_surface* surface, WaylandPointerTarget* target);
    void removePointerTarget(wl_surface* surface);

    // Sends what is queued.
    void flush();
    bool hasFailed() const { return m_failed; }
    // Whether the compositor has gone, waiting up to `waitMs` for its end to show; the events
    // left unread are not touched.
    bool hasHungUp(int waitMs) const;

    // Pointer
    QPointF location() override { return m_pointerPosition; }
    Qt::MouseButtons pressedButtons() override { return m_buttons; }

signals:
    // An output came, went or changed.
    void outputsChanged();
    // The connection is unusable (compositor gone, protocol error); the reason is for people.
    void failed(const QString& reason);

private:
    struct Listeners;
    friend struct Listeners;

    WaylandDisplay() = default;
    void bindOutput(quint32 name, quint32 version);
    void watchXdgOutput(WaylandOutput& output);
    void removeOutput(quint32 name);
    void outputDone(WaylandOutput& output);
    void setPointer(bool present);
    void readEvents();
    // Stops using a broken connection and tells `failed`, once.
    void fail();
    void deliver(PanelPointerEvent event);

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_compositor* m_compositor = nullptr;
    wl_shm* m_shm = nullptr;
    zwlr_layer_shell_v1* m_layerShell = nullptr;
    wp_viewporter* m_viewporter = nullptr;
    wp_fractional_scale_manager_v1* m_fractionalScale = nullptr;
    zxdg_output_manager_v1* m_xdgOutputManager = nullptr;
    wl_seat* m_seat = nullptr;
    quint32 m_seatVersion = 0;
    wl_pointer* m_pointer = nullptr;
    std::vector<std::unique_ptr<WaylandOutput>> m_outputs;
    std::map<wl_surface*, WaylandPointerTarget*> m_targets;
    QSocketNotifier* m_notifier = nullptr;
    bool m_failed = false;

    // The pointer: the surface under it, where it is, what is held and the axis frame being built.
    wl_surface* m_focus = nullptr;
    QPointF m_local;
    QPointF m_pointerPosition{-1e7, -1e7}; // off every screen until the pointer comes
    Qt::MouseButtons m_buttons;
    struct Axis {
        bool any = false;
        bool stop = false;
        quint32 source = 0xffffffff;
        QPointF value;
        QPoint discrete;
    } m_axis;
    bool m_fingerScrolling = false;
};

} // namespace velmora
