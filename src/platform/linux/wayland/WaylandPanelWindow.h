#pragma once

#include "platform/PanelWindow.h"
#include "platform/linux/wayland/WaylandDisplay.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct wl_buffer;
struct wl_callback;
struct wl_surface;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct zwlr_layer_surface_v1;

namespace velmora {

struct WaylandOutput;

// The namespace of the panels' layer surfaces. KWin makes a window of an unknown namespace a
// normal window, which KRunner then lists (nameless); as a notification it is none, and it stays
// above the windows kept above, as the X11 panel does.
inline constexpr char layerNamespace[] = "notification";

// Where a layer surface anchored to the top edge stands: its exclusive zone (0: below the
// compositor's own bars; -1: from the output's top edge) and its margin from that edge, in
// logical pixels.
struct LayerPlacement {
    int exclusiveZone = 0;
    int topMargin = 0;
    bool operator==(const LayerPlacement&) const = default;
};
// For a panel at `panel` on the output at `output` (both global, logical pixels).
LayerPlacement layerPlacement(const QRect& panel, const QRect& output, bool coversHousing);

// The notch panel on a Wayland compositor with the wlr layer shell: one surface on the top layer
// of its output, anchored to the top edge and centred, never given the keyboard. With an exclusive
// zone of 0 the compositor hangs it below a top bar; on a screen with a camera housing it takes
// the very top (−1) so that it covers the housing, and below a desktop panel that is no layer
// surface (its place known from the work area) it hangs from the top by that panel's height. Content is
// painted with QPainter into shared-memory buffers that are reused once the compositor releases them; only
// what changed is repainted and damaged, and frame callbacks pace the repaints, so nothing is asked for at
// rest. The one-item context menu is drawn in the surface itself. Main thread only.
class WaylandPanelWindow final : public QObject, public PanelWindow, public WaylandPointerTarget {
    Q_OBJECT
public:
    // `coversHousing` tells whether the named output has a camera housing.
    WaylandPanelWindow(WaylandDisplay& display, std::function<bool(const QString&)> coversHousing);
    ~WaylandPanelWindow() override;

    // PanelSurface
    QSize size() const override { return m_geometry.size(); }
    double devicePixelRatio() const override { return m_scale; }
    void update(const QRect& rect) override;

    // PanelWindow
    void setGeometry(const QRect& rect) override;
    QRect geometry() const override { return m_geometry; }
    void orderFront() override;
    void orderOut() override;
    bool isShown() const override { return m_wanted; }
    void setInputRegion(const QRegion& region) override;
    void setContent(PanelContent* content) override;
    void setPointerHandler(PointerHandler handler) override { m_handler = std::move(handler); }
    bool showMenu(const QString& title, QPointF position, std::function<void()> action) override;
    qint64 windowNumber() const override;
    QWindow* window() override { return nullptr; }

    // WaylandPointerTarget
    QPointF globalOrigin() const override { return m_geometry.topLeft(); }
    void pointerEvent(const PanelPointerEvent& event) override;

    // Whether the compositor shows the surface now (configured and given a buffer).
    bool isMapped() const { return m_mapped; }

private:
    struct Buffer;
    struct Listeners;
    friend struct Listeners;

    const WaylandOutput* targetOutput() const;
    void createSurface();
    void place(const WaylandOutput& output);
    void destroySurface();
    void followOutputs();
    void schedulePaint();
    void paintNow();
    Buffer* freeBuffer(const QSize& pixels);
    void commitInputRegion();
    void configured(quint32 serial);
    void frameDone();
    void setPreferredScale(double scale);
    QRect menuItemRect() const;
    void closeMenu();
    bool menuEvent(const PanelPointerEvent& event);

    WaylandDisplay& m_display;
    std::function<bool(const QString&)> m_coversHousing;
    PanelContent* m_content = nullptr;
    PointerHandler m_handler;
    QRect m_geometry;
    QRegion m_inputRegion;
    bool m_wanted = false;

    // The surface while shown.
    quint32 m_outputName = 0;
    wl_surface* m_surface = nullptr;
    zwlr_layer_surface_v1* m_layer = nullptr;
    wp_viewport* m_viewport = nullptr;
    wp_fractional_scale_v1* m_fractional = nullptr;
    wl_callback* m_frame = nullptr;
    bool m_configured = false;
    bool m_mapped = false;
    bool m_inputDirty = true;
    double m_scale = 1;
    double m_preferredScale = 0; // from fractional-scale, 0 when not offered
    std::vector<std::unique_ptr<Buffer>> m_buffers;
    QRegion m_damage; // changed since the last commit
    bool m_paintQueued = false;
    bool m_waitingForBuffer = false; // every buffer was with the compositor at the last paint

    struct Menu {
        bool open = false;
        QString title;
        QPointF anchor;
        bool highlighted = false;
        std::function<void()> action;
    } m_menu;
};

// Makes Wayland panels on one connection.
class WaylandPanelFactory final : public PanelFactory {
public:
    WaylandPanelFactory(WaylandDisplay& display, std::function<bool(const QString&)> coversHousing)
        : m_display(display), m_coversHousing(std::move(coversHousing)) {}
    std::unique_ptr<PanelWindow> createPanel() override {
        return std::make_unique<WaylandPanelWindow>(m_display, m_coversHousing);
    }

private:
    WaylandDisplay& m_display;
    std::function<bool(const QString&)> m_coversHousing;
};

} // namespace velmora
