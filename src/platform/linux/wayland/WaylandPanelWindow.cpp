#include "platform/linux/wayland/WaylandPanelWindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

#include "platform/linux/wayland/WaylandLayerShell.h"
#include <fractional-scale-v1-client.h>
#include <viewporter-client.h>
#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace velmora {

// A shared-memory buffer with a QImage over its pixels. `stale` is what changed on the panel since
// this buffer was last painted: it still shows the older picture there.
struct WaylandPanelWindow::Buffer {
    wl_buffer* buffer = nullptr;
    void* data = MAP_FAILED;
    size_t bytes = 0;
    QImage image;
    bool busy = false; // the compositor holds it
    QRegion stale;
    std::function<void()> released;

    ~Buffer() {
        if (buffer) wl_buffer_destroy(buffer);
        if (data != MAP_FAILED) munmap(data, bytes);
    }

    static std::unique_ptr<Buffer> create(wl_shm* shm, const QSize& pixels) {
        const int stride = pixels.width() * 4;
        const size_t bytes = size_t(stride) * size_t(pixels.height());
        const int fd = memfd_create("velmora-panel", MFD_CLOEXEC);
        if (fd < 0) return nullptr;
        auto b = std::make_unique<Buffer>();
        if (ftruncate(fd, off_t(bytes)) == 0)
            b->data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (b->data == MAP_FAILED) {
            close(fd);
            return nullptr;
        }
        b->bytes = bytes;
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(bytes));
        b->buffer = wl_shm_pool_create_buffer(pool, 0, pixels.width(), pixels.height(), stride,
                                              WL_SHM_FORMAT_ARGB8888);
        wl_shm_pool_destroy(pool);
        close(fd);
        // ARGB8888 in the machine's byte order is Qt's premultiplied ARGB32.
        b->image = QImage(static_cast<uchar*>(b->data), pixels.width(), pixels.height(), stride,
                          QImage::Format_ARGB32_Premultiplied);
        b->stale = QRegion(QRect(QPoint(0, 0), pixels));
        return b;
    }
};

struct WaylandPanelWindow::Listeners {
    static WaylandPanelWindow& self(void* data) { return *static_cast<WaylandPanelWindow*>(data); }

    static void configure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t, uint32_t) {
        // The size asked for is not used: the panel keeps its own, also when the compositor
        // leaves it to us (0).
        self(data).configured(serial);
    }
    static void closed(void* data, zwlr_layer_surface_v1*) {
        // The output went away or the compositor will not show it: the surface is done for.
        self(data).destroySurface();
    }
    static constexpr zwlr_layer_surface_v1_listener layerListener{configure, closed};

    static void frameDone(void* data, wl_callback*, uint32_t) { self(data).frameDone(); }
    static constexpr wl_callback_listener frameListener{frameDone};

    static void release(void* data, wl_buffer*) {
        auto* b = static_cast<Buffer*>(data);
        b->busy = false;
        if (b->released) b->released();
    }
    static constexpr wl_buffer_listener bufferListener{release};

    static void preferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
        self(data).setPreferredScale(scale / 120.0);
    }
    static constexpr wp_fractional_scale_v1_listener fractionalListener{preferredScale};
};

WaylandPanelWindow::WaylandPanelWindow(WaylandDisplay& display,
                                       std::function<bool(const QString&)> coversHousing)
    : m_display(display), m_coversHousing(std::move(coversHousing)) {
    connect(&m_display, &WaylandDisplay::outputsChanged, this, &WaylandPanelWindow::followOutputs);
}

WaylandPanelWindow::~WaylandPanelWindow() {
    if (m_content) m_content->setSurface(nullptr);
    destroySurface();
}

qint64 WaylandPanelWindow::windowNumber() const {
    return m_surface ? qint64(wl_proxy_get_id(reinterpret_cast<wl_proxy*>(m_surface))) : 0;
}

const WaylandOutput* WaylandPanelWindow::targetOutput() const {
    // The output under the panel's top centre.
    const QPoint anchor(m_geometry.center().x(), m_geometry.top());
    for (const WaylandOutput* o : m_display.outputs())
        if (o->geometry.contains(anchor)) return o;
    return nullptr;
}

void WaylandPanelWindow::setGeometry(const QRect& rect) {
    if (rect == m_geometry) return;
    const bool resized = rect.size() != m_geometry.size();
    m_geometry = rect;
    const WaylandOutput* output = targetOutput();
    if (m_surface && (resized || !output || output->globalName != m_outputName)) {
        destroySurface();
    } else if (m_surface) {
        // Moved on its output (a desktop panel above it came, went or changed): placed anew.
        place(*output);
        wl_surface_commit(m_surface);
        m_display.flush();
    }
    if (m_wanted && !m_surface) createSurface();
}

LayerPlacement layerPlacement(const QRect& panel, const QRect& output, bool coversHousing) {
    // Below a desktop panel that is no layer surface (KDE Plasma's), the panel's own place says
    // how far down it hangs; the compositor's own bars are then already counted in it.
    const int drop = std::clamp(panel.top() - output.top(), 0, output.height() / 2);
    if (coversHousing || drop > 0) return {-1, drop};
    // Told of nothing above it: the compositor hangs it below its own top bars, if any.
    return {0, 0};
}

void WaylandPanelWindow::place(const WaylandOutput& output) {
    const LayerPlacement p =
        layerPlacement(m_geometry, output.geometry, m_coversHousing && m_coversHousing(output.name));
    zwlr_layer_surface_v1_set_exclusive_zone(m_layer, p.exclusiveZone);
    zwlr_layer_surface_v1_set_margin(m_layer, p.topMargin, 0, 0, 0);
}

void WaylandPanelWindow::followOutputs() {
    // A panel whose output left loses its surface; one that wants showing tries again.
    const WaylandOutput* output = m_surface ? m_display.output(m_outputName) : nullptr;
    if (m_surface && !output) destroySurface();
    if (output && m_preferredScale == 0 && std::max(1, output->scale) != m_scale) {
        // Without fractional scaling the output's integer scale sets the buffers' size.
        m_scale = std::max(1, output->scale);
        m_buffers.clear();
        update(QRect(QPoint(0, 0), m_geometry.size()));
    }
    if (m_wanted && !m_surface) createSurface();
}

void WaylandPanelWindow::orderFront() {
    m_wanted = true;
    if (!m_surface) createSurface();
}

void WaylandPanelWindow::orderOut() {
    m_wanted = false;
    closeMenu();
    destroySurface();
}

void WaylandPanelWindow::createSurface() {
    const WaylandOutput* output = targetOutput();
    if (!output || m_geometry.isEmpty() || m_display.hasFailed()) return;
    m_outputName = output->globalName;
    m_scale = std::max(1, output->scale);
    m_preferredScale = 0;
    m_surface = wl_compositor_create_surface(m_display.compositor());
    m_display.addPointerTarget(m_surface, this);
    if (m_display.fractionalScale() && m_display.viewporter()) {
        m_viewport = wp_viewporter_get_viewport(m_display.viewporter(), m_surface);
        m_fractional =
            wp_fractional_scale_manager_v1_get_fractional_scale(m_display.fractionalScale(), m_surface);
        wp_fractional_scale_v1_add_listener(m_fractional, &Listeners::fractionalListener, this);
    }
    m_layer = zwlr_layer_shell_v1_get_layer_surface(m_display.layerShell(), m_surface, output->output,
                                                    ZWLR_LAYER_SHELL_V1_LAYER_TOP, layerNamespace);
    zwlr_layer_surface_v1_add_listener(m_layer, &Listeners::layerListener, this);
    // Anchored to the top edge alone with a size of its own, the surface is centred.
    zwlr_layer_surface_v1_set_size(m_layer, uint32_t(m_geometry.width()), uint32_t(m_geometry.height()));
    zwlr_layer_surface_v1_set_anchor(m_layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP);
    place(*output);
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layer,
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    m_inputDirty = true;
    commitInputRegion();
    wl_surface_commit(m_surface);
    m_display.flush();
}

void WaylandPanelWindow::destroySurface() {
    if (!m_surface) return;
    m_display.removePointerTarget(m_surface);
    if (m_frame) wl_callback_destroy(m_frame);
    if (m_fractional) wp_fractional_scale_v1_destroy(m_fractional);
    if (m_viewport) wp_viewport_destroy(m_viewport);
    zwlr_layer_surface_v1_destroy(m_layer);
    wl_surface_destroy(m_surface);
    m_frame = nullptr;
    m_fractional = nullptr;
    m_viewport = nullptr;
    m_layer = nullptr;
    m_surface = nullptr;
    m_configured = false;
    m_mapped = false;
    // Buffers may still be held by the compositor for the old surface: start afresh.
    m_buffers.clear();
    m_waitingForBuffer = false;
    m_damage = QRegion();
    m_display.flush();
}

void WaylandPanelWindow::configured(quint32 serial) {
    zwlr_layer_surface_v1_ack_configure(m_layer, serial);
    if (!m_configured) {
        m_configured = true;
        m_damage = QRegion(QRect(QPoint(0, 0), m_geometry.size()));
        paintNow();
    }
}

void WaylandPanelWindow::setPreferredScale(double scale) {
    if (!(scale > 0) || scale > 8 || scale == m_preferredScale) return;
    m_preferredScale = scale;
    m_scale = scale;
    m_buffers.clear();
    update(QRect(QPoint(0, 0), m_geometry.size()));
}

void WaylandPanelWindow::update(const QRect& rect) {
    const QRect r = rect & QRect(QPoint(0, 0), m_geometry.size());
    if (r.isEmpty()) return;
    m_damage += r;
    schedulePaint();
}

void WaylandPanelWindow::schedulePaint() {
    // While a frame callback is pending it paints; otherwise soon, once per turn of the loop.
    if (!m_configured || m_frame || m_paintQueued) return;
    m_paintQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_paintQueued = false;
        paintNow();
    });
}

void WaylandPanelWindow::frameDone() {
    wl_callback_destroy(m_frame);
    m_frame = nullptr;
    paintNow();
}

WaylandPanelWindow::Buffer* WaylandPanelWindow::freeBuffer(const QSize& pixels) {
    for (auto& b : m_buffers)
        if (!b->busy && b->image.size() == pixels) return b.get();
    // Two or three suffice; a compositor holding more only delays the next paint until a release.
    if (m_buffers.size() >= 3) return nullptr;
    auto b = Buffer::create(m_display.shm(), pixels);
    if (!b) return nullptr;
    wl_buffer_add_listener(b->buffer, &Listeners::bufferListener, b.get());
    b->released = [this] {
        if (m_waitingForBuffer) {
            m_waitingForBuffer = false;
            schedulePaint();
        }
    };
    m_buffers.push_back(std::move(b));
    return m_buffers.back().get();
}

void WaylandPanelWindow::paintNow() {
    if (!m_surface || !m_configured || m_frame) return;
    if (m_damage.isEmpty() && m_mapped) {
        if (m_inputDirty) {
            commitInputRegion();
            wl_surface_commit(m_surface);
        }
        return;
    }
    const double scale = m_scale;
    const QSize pixels(int(std::ceil(m_geometry.width() * scale)),
                       int(std::ceil(m_geometry.height() * scale)));
    Buffer* buffer = freeBuffer(pixels);
    if (!buffer) {
        // Every buffer is with the compositor: the next release paints.
        m_waitingForBuffer = true;
        return;
    }
    for (auto& b : m_buffers)
        if (b.get() != buffer) b->stale += m_damage;
    const QRegion repaint = buffer->stale + m_damage;
    buffer->stale = QRegion();
    {
        buffer->image.setDevicePixelRatio(scale);
        QPainter painter(&buffer->image);
        painter.setClipRegion(repaint);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(repaint.boundingRect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (m_content) m_content->paint(painter, repaint.boundingRect());
        if (m_menu.open) {
            // The menu: a dark rounded box with its one item, highlighted under the pointer.
            const QRect item = menuItemRect();
            painter.setClipping(false);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QColor(255, 255, 255, 40));
            painter.setBrush(QColor(40, 40, 40, 245));
            painter.drawRoundedRect(QRectF(item).adjusted(-4.5, -4.5, 4.5, 4.5), 7, 7);
            if (m_menu.highlighted) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(10, 132, 255));
                painter.drawRoundedRect(item, 4, 4);
            }
            painter.setPen(Qt::white);
            painter.drawText(item.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, m_menu.title);
        }
    }
    wl_surface_attach(m_surface, buffer->buffer, 0, 0);
    if (m_viewport) {
        wp_viewport_set_destination(m_viewport, m_geometry.width(), m_geometry.height());
    } else {
        wl_surface_set_buffer_scale(m_surface, int(scale));
    }
    const QRegion changed = m_mapped ? m_damage : QRegion(QRect(QPoint(0, 0), m_geometry.size()));
    for (const QRect& r : changed) {
        const QRect px =
            QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale).toAlignedRect();
        wl_surface_damage_buffer(m_surface, px.x(), px.y(), px.width(), px.height());
    }
    m_damage = QRegion();
    buffer->busy = true;
    // The next paint waits for the compositor to show this one; a hidden output never answers,
    // and the panel then simply waits.
    m_frame = wl_surface_frame(m_surface);
    wl_callback_add_listener(m_frame, &Listeners::frameListener, this);
    commitInputRegion();
    wl_surface_commit(m_surface);
    m_mapped = true;
    m_display.flush();
}

void WaylandPanelWindow::setInputRegion(const QRegion& region) {
    if (region == m_inputRegion) return;
    m_inputRegion = region;
    m_inputDirty = true;
    if (m_menu.open || !m_surface || !m_configured) return;
    // Input regions take effect on commit; one without a new picture is enough.
    commitInputRegion();
    wl_surface_commit(m_surface);
    m_display.flush();
}

void WaylandPanelWindow::commitInputRegion() {
    if (!m_inputDirty || !m_surface) return;
    m_inputDirty = false;
    wl_region* region = wl_compositor_create_region(m_display.compositor());
    // An open menu takes the pointer over the whole panel, so a click beside it closes it.
    const QRegion input = m_menu.open ? QRegion(QRect(QPoint(0, 0), m_geometry.size())) : m_inputRegion;
    for (const QRect& r : input)
        wl_region_add(region, r.x(), r.y(), r.width(), r.height());
    wl_surface_set_input_region(m_surface, region);
    wl_region_destroy(region);
}

void WaylandPanelWindow::setContent(PanelContent* content) {
    if (content == m_content) return;
    if (m_content) m_content->setSurface(nullptr);
    m_content = content;
    if (m_content) m_content->setSurface(this);
    update(QRect(QPoint(0, 0), m_geometry.size()));
}

QRect WaylandPanelWindow::menuItemRect() const {
    const QFontMetrics metrics(QGuiApplication::font());
    const QSize item(std::max(120, metrics.horizontalAdvance(m_menu.title) + 20), metrics.height() + 10);
    QRect r(m_menu.anchor.toPoint() + QPoint(6, 6), item);
    // Kept inside the panel, which is all the surface there is.
    const QRect bounds = QRect(QPoint(0, 0), m_geometry.size()).adjusted(6, 6, -6, -6);
    if (r.right() > bounds.right()) r.moveRight(bounds.right());
    if (r.bottom() > bounds.bottom()) r.moveBottom(bounds.bottom());
    if (r.left() < bounds.left()) r.moveLeft(bounds.left());
    if (r.top() < bounds.top()) r.moveTop(bounds.top());
    return r;
}

bool WaylandPanelWindow::showMenu(const QString& title, QPointF position, std::function<void()> action) {
    if (!m_surface || !m_configured) return false;
    closeMenu();
    m_menu.open = true;
    m_menu.title = title;
    m_menu.anchor = position;
    m_menu.highlighted = false;
    m_menu.action = std::move(action);
    m_inputDirty = true;
    update(menuItemRect().adjusted(-6, -6, 6, 6));
    return true;
}

void WaylandPanelWindow::closeMenu() {
    if (!m_menu.open) return;
    const QRect area = menuItemRect().adjusted(-6, -6, 6, 6);
    m_menu = Menu{};
    m_inputDirty = true;
    update(area);
    schedulePaint();
}

bool WaylandPanelWindow::menuEvent(const PanelPointerEvent& event) {
    using Type = PanelPointerEvent::Type;
    const bool over = QRectF(menuItemRect()).contains(event.position);
    switch (event.type) {
    case Type::enter:
    case Type::move:
        if (over != m_menu.highlighted) {
            m_menu.highlighted = over;
            update(menuItemRect().adjusted(-6, -6, 6, 6));
        }
        return false; // the notch still follows the pointer
    case Type::leave:
        closeMenu();
        return false;
    case Type::press:
        if (!over) closeMenu();
        return true;
    case Type::release:
        if (over && event.button == Qt::LeftButton) {
            auto action = std::move(m_menu.action);
            closeMenu();
            if (action) action();
        }
        return true;
    case Type::wheel:
        return true;
    }
    return false;
}

void WaylandPanelWindow::pointerEvent(const PanelPointerEvent& event) {
    if (m_menu.open && menuEvent(event)) return;
    if (m_handler && m_handler(event)) return;
    if (m_content) m_content->pointerEvent(event);
}

} // namespace velmora
