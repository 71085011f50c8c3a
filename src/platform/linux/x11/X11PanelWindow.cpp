#include "platform/linux/x11/X11PanelWindow.h"

#include "platform/linux/x11/X11Compositor.h"
#include "platform/linux/x11/X11Stacking.h"
#include "platform/linux/x11/XcbSupport.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QSysInfo>
#include <QWheelEvent>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

// Frame timing for the morph benchmark: "frames.debug=true" in QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(lcPanelFrames, "frames", QtWarningMsg)
// The panels' pointer events, for hover faults inside a desktop: "pointer.debug=true".
Q_LOGGING_CATEGORY(lcPanelPointer, "pointer", QtWarningMsg)

namespace velmora {
namespace {

double monotonicMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A region in points as X rectangles in device pixels, rounded outwards.
std::vector<xcb_rectangle_t> nativeRectangles(const QRegion& region, double ratio) {
    std::vector<xcb_rectangle_t> out;
    for (const QRect& r : region) {
        const QRect px =
            QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
        out.push_back({int16_t(px.x()), int16_t(px.y()), uint16_t(px.width()), uint16_t(px.height())});
    }
    return out;
}

PanelPointerEvent mouseEvent(PanelPointerEvent::Type type, const QMouseEvent& e) {
    PanelPointerEvent ev;
    ev.type = type;
    ev.position = e.position();
    ev.globalPosition = e.globalPosition();
    ev.button = e.button();
    ev.buttons = e.buttons();
    ev.modifiers = e.modifiers();
    return ev;
}

} // namespace

X11PanelWindow::X11PanelWindow(X11Compositor& compositor, X11Stacking& stacking)
    : m_conn(xcb::qtConnection()), m_compositor(&compositor), m_stacking(&stacking) {
    // Override-redirect: see X11Stacking for why, and for what keeps it above.
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
             Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    QSurfaceFormat format;
    format.setAlphaBufferSize(8);
    setFormat(format);
    setTitle(QStringLiteral("Velmora"));
    // Mapped with a zero user time, so window managers never hand it the focus.
    setProperty("_q_showWithoutActivating", true);
    create();
    setWindowManagerHints();
    applyInputShape();
    stacking.addPanel(uint32_t(winId()));
    connect(&compositor, &X11Compositor::activeChanged, this, [this] {
        applyBoundingShape();
        updateAll();
    });
    connect(&compositor, &X11Compositor::ownerChanged, this, &X11PanelWindow::renewNativeWindow);
}

X11PanelWindow::~X11PanelWindow() {
    releaseGC();
    if (m_stacking) m_stacking->removePanel(uint32_t(winId()));
    if (m_content) m_content->setSurface(nullptr);
}

void X11PanelWindow::setWindowManagerHints() {
    xcb_connection_t* conn = m_conn;
    if (!conn) return;
    const xcb_window_t w = xcb_window_t(winId());
    const xcb_atom_t dock = xcb::atom(conn, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, xcb::atom(conn, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                        32, 1, &dock);
    // Qt adds its own states to these when it maps the window.
    const xcb_atom_t states[] = {
        xcb::atom(conn, "_NET_WM_STATE_ABOVE"), xcb::atom(conn, "_NET_WM_STATE_STICKY"),
        xcb::atom(conn, "_NET_WM_STATE_SKIP_TASKBAR"), xcb::atom(conn, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, xcb::atom(conn, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        4, states);
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, xcb::atom(conn, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
                        32, 1, &allDesktops);
    // Compositors that draw shadows leave windows with this property alone.
    const uint32_t noShadow = 0;
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, xcb::atom(conn, "_COMPTON_SHADOW"), XCB_ATOM_CARDINAL,
                        32, 1, &noShadow);
    xcb_flush(conn);
}

void X11PanelWindow::renewNativeWindow() {
    // A compositing manager that takes over from another (xfwm4 --replace) may never draw an
    // override-redirect window that was mapped before it came, repaints or not; a window it sees
    // created is drawn like any other. Rare enough that a new window costs nothing.
    if (!handle()) return;
    const bool shown = isVisible();
    if (m_stacking) m_stacking->removePanel(uint32_t(winId()));
    // The place lives with the native window: without it, the new one would come up at Qt's
    // default 160 × 160 in the corner until the panel is placed again.
    const QRect placed = QRasterWindow::geometry();
    releaseGC();
    m_direct = Direct::unknown;
    destroy();
    QRasterWindow::setGeometry(placed);
    create();
    setWindowManagerHints();
    m_bounded = false;
    m_boundingRegion = QRegion();
    applyInputShape();
    applyBoundingShape();
    if (m_stacking) m_stacking->addPanel(uint32_t(winId()));
    if (shown) orderFront();
}

void X11PanelWindow::setGeometry(const QRect& rect) {
    if (rect == QRasterWindow::geometry()) return;
    QRasterWindow::setGeometry(rect);
    // The screen, and with it the pixel ratio of the shapes, may have changed.
    applyInputShape();
    m_boundingRegion = QRegion();
    applyBoundingShape();
}

void X11PanelWindow::orderFront() {
    if (isVisible()) {
        raise();
    } else {
        m_shownAnew = true;
        show();
    }
    if (m_stacking) m_stacking->scheduleCheck();
    // Sent now, not when the event loop next waits: the work that follows at start-up must not
    // hold the panel back.
    if (m_conn) xcb_flush(m_conn);
}

void X11PanelWindow::orderOut() {
    if (isVisible()) hide();
}

void X11PanelWindow::setInputRegion(const QRegion& region) {
    if (region == m_inputRegion) return;
    m_inputRegion = region;
    applyInputShape();
}

void X11PanelWindow::applyInputShape() {
    xcb_connection_t* conn = m_conn;
    if (!conn) return;
    // Within the window's real size, whatever was asked for it.
    const QRegion region = m_inputRegion & QRect(QPoint(0, 0), QRasterWindow::size());
    const auto rects = nativeRectangles(region, devicePixelRatio());
    xcb_shape_rectangles(conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(winId()), 0, 0, uint32_t(rects.size()), rects.data());
    xcb_flush(conn);
}

void X11PanelWindow::applyBoundingShape() {
    xcb_connection_t* conn = m_conn;
    if (!conn) return;
    const bool composited = m_compositor && m_compositor->isActive();
    // After every paint: with a compositor and no shape set, nothing to do.
    if (composited && !m_bounded) return;
    const xcb_window_t w = xcb_window_t(winId());
    if (composited) {
        xcb_shape_mask(conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, w, 0, 0, XCB_NONE);
        xcb_flush(conn);
        m_bounded = false;
        m_boundingRegion = QRegion();
        return;
    }
    const QRegion covered = m_content ? m_content->coveredRegion() : QRegion();
    if (m_bounded && covered == m_boundingRegion) return;
    m_boundingRegion = covered;
    m_bounded = true;
    const auto rects = nativeRectangles(covered, devicePixelRatio());
    xcb_shape_rectangles(conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0,
                         uint32_t(rects.size()), rects.data());
    xcb_flush(conn);
}

void X11PanelWindow::setContent(PanelContent* content) {
    if (content == m_content) return;
    if (m_content) m_content->setSurface(nullptr);
    m_content = content;
    if (m_content) m_content->setSurface(this);
    applyBoundingShape();
    updateAll();
}

void X11PanelWindow::exposeEvent(QExposeEvent* event) {
    // Mapped and painted: what is exposed now is mostly what our own shape just uncovered. Painting
    // it with the next update, not the whole window at once, keeps a morph without a compositor
    // from repainting the whole panel for every step of its shape. (The region is what the X
    // server reported; Qt 6 marks the accessor deprecated in favour of paint events, which a
    // QRasterWindow only gets for the whole window here.)
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QRegion reported = event->region();
    QT_WARNING_POP
    const QRect whole(QPoint(0, 0), QRasterWindow::size());
    const QRegion exposed = m_shownAnew || reported.isEmpty() ? QRegion(whole) : reported;
    if (isExposed() && canPresent()) {
        m_dirty += exposed;
        if (m_shownAnew) {
            // The first expose after mapping paints everything at once.
            m_shownAnew = false;
            paintDirty();
        } else {
            requestUpdate();
        }
        return;
    }
    if (m_shownAnew || !isExposed()) {
        m_shownAnew = false;
        QRasterWindow::exposeEvent(event);
        return;
    }
    QRasterWindow::update(exposed);
}

void X11PanelWindow::paintEvent(QPaintEvent* event) {
    const QRect exposed = event->rect();
    const bool timed = lcPanelFrames().isDebugEnabled();
    const double start = timed ? monotonicMs() : 0;
    {
        QPainter painter(this);
        painter.setClipRect(exposed);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(exposed, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (m_content) m_content->paint(painter, exposed);
    }
    const double painted = timed ? monotonicMs() : 0;
    applyBoundingShape();
    if (timed)
        qCDebug(lcPanelFrames, "paint %.3f %.3f %.3f %d,%d %dx%d", start, painted - start,
                monotonicMs() - painted, exposed.x(), exposed.y(), exposed.width(), exposed.height());
}

void X11PanelWindow::update(const QRect& rect) {
    if (!canPresent()) {
        QRasterWindow::update(rect);
        return;
    }
    m_dirty += rect & QRect(QPoint(0, 0), QRasterWindow::size());
    if (isExposed()) requestUpdate();
}

void X11PanelWindow::updateNow(const QRect& rect) {
    if (!present(rect, true)) update(rect);
}

void X11PanelWindow::paintDirty() {
    // Hidden, it waits: the expose that shows the panel again paints it whole. (Handed to Qt, the
    // area would make it keep a backing store of the whole panel from then on.)
    if (m_dirty.isEmpty() || !isExposed()) return;
    const QRect area = std::exchange(m_dirty, QRegion()).boundingRect();
    if (!present(area, false)) QRasterWindow::update(area);
}

bool X11PanelWindow::present(const QRect& rect, bool tick) {
    // A frame of a few hundred pixels costs far less to paint than Qt's way of getting it on
    // screen: an update request, another round of the event loop, the backing store clearing it
    // with a painter of its own, and five X requests to upload it into a pixmap and copy that to
    // the window. Painted here into an image of its own size and put straight into the window,
    // it is one request. And nothing stays allocated between paints but the tick's small image.
    if (!isExposed() || !canPresent()) return false;
    const QRect area = rect & QRect(QPoint(0, 0), QRasterWindow::size());
    if (area.isEmpty()) return true;
    const double ratio = devicePixelRatio();
    const QRectF exact(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio);
    const QRect pixels = exact.toAlignedRect();
    // At a fractional ratio the edges would cut through pixels the content shares with its
    // neighbours; Qt's own paint handles those.
    if (QRectF(pixels) != exact) return false;
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    const qsizetype room = m_maxRequestBytes - qsizetype(sizeof(xcb_put_image_request_t));
    if (rowBytes > room) return false;

    const bool timed = lcPanelFrames().isDebugEnabled();
    const double start = timed ? monotonicMs() : 0;
    QImage scratch;
    std::optional<QPainter> scratchPainter;
    QImage* image = &scratch;
    QPainter* painter = nullptr;
    if (tick) {
        if (m_frame.size() != pixels.size() || m_frame.devicePixelRatio() != ratio) {
            m_framePainter.reset(); // before the image it paints on goes
            m_frame = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
            m_frame.setDevicePixelRatio(ratio);
            // Kept from frame to frame: starting a painter costs about as much as a frame's drawing.
            m_framePainter = std::make_unique<QPainter>(&m_frame);
        }
        m_frame.fill(Qt::transparent);
        image = &m_frame;
        painter = m_framePainter.get();
    } else {
        scratch = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        scratch.setDevicePixelRatio(ratio);
        scratch.fill(Qt::transparent);
        painter = &scratchPainter.emplace(&scratch);
    }
    if (m_content) {
        painter->save();
        painter->translate(-QPointF(area.topLeft()));
        m_content->paint(*painter, area);
        painter->restore();
    }
    if (scratchPainter) scratchPainter->end();
    const double painted = timed ? monotonicMs() : 0;
    // In bands of rows that each fit one request: a server without BIG-REQUESTS takes 256 KB.
    const int bandRows = int(std::min<qsizetype>(pixels.height(), room / rowBytes));
    for (int y = 0; y < pixels.height(); y += bandRows) {
        const int rows = std::min(bandRows, pixels.height() - y);
        xcb_put_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(winId()), m_gc, uint16_t(pixels.width()),
                      uint16_t(rows), int16_t(pixels.x()), int16_t(pixels.y() + y), 0, 32,
                      uint32_t(rowBytes * rows), image->constScanLine(y));
    }
    xcb_flush(m_conn);
    applyBoundingShape();
    if (timed)
        qCDebug(lcPanelFrames, "paint %.3f %.3f %.3f %d,%d %dx%d", start, painted - start,
                monotonicMs() - painted, area.x(), area.y(), area.width(), area.height());
    return true;
}

bool X11PanelWindow::canPresent() {
    if (m_direct != Direct::unknown) return m_direct == Direct::possible;
    if (!m_conn || !handle()) return false;
    m_direct = Direct::impossible;
    // Pixels go out as a QImage holds them: 32 bits of premultiplied ARGB in the host's byte
    // order, which is what an ARGB visual of depth 32 reads when the server's byte order matches.
    const xcb_window_t w = xcb_window_t(winId());
    const auto attrsCookie = xcb_get_window_attributes(m_conn, w);
    const auto geometryCookie = xcb_get_geometry(m_conn, w);
    xcb::Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(m_conn, attrsCookie, nullptr));
    xcb::Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_conn, geometryCookie, nullptr));
    if (!attrs || !geometry || geometry->depth != 32) return false;
    const xcb_setup_t* setup = xcb_get_setup(m_conn);
    const auto hostOrder =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != hostOrder) return false;
    bool packed = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == 32) packed = f.data->bits_per_pixel == 32 && f.data->scanline_pad <= 32;
    if (!packed) return false;
    const xcb_visualtype_t* visual = nullptr;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem && !visual; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem && !visual; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem && !visual; xcb_visualtype_next(&v))
                if (v.data->visual_id == attrs->visual) visual = v.data;
    if (!visual || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
        return false;
    m_maxRequestBytes = qsizetype(xcb_get_maximum_request_length(m_conn)) * 4;
    m_gc = xcb_generate_id(m_conn);
    const uint32_t noExposures = 0;
    xcb_create_gc(m_conn, m_gc, w, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    m_direct = Direct::possible;
    return true;
}

void X11PanelWindow::releaseGC() {
    if (m_gc && m_conn) xcb_free_gc(m_conn, m_gc);
    m_gc = 0;
}

bool X11PanelWindow::dispatch(const PanelPointerEvent& event) {
    qCDebug(lcPanelPointer, "%.3f: %d at %.0f,%.0f buttons %d", QDateTime::currentMSecsSinceEpoch() / 1000.0,
            int(event.type), event.globalPosition.x(), event.globalPosition.y(), int(event.buttons));
    if (m_handler && m_handler(event)) return true;
    if (m_content) m_content->pointerEvent(event);
    return false;
}

bool X11PanelWindow::event(QEvent* event) {
    if (event->type() == QEvent::Enter) {
        const auto* enter = static_cast<QEnterEvent*>(event);
        PanelPointerEvent ev;
        ev.type = PanelPointerEvent::Type::enter;
        ev.position = enter->position();
        ev.globalPosition = enter->globalPosition();
        ev.buttons = QGuiApplication::mouseButtons();
        dispatch(ev);
        return true;
    }
    if (event->type() == QEvent::Leave) {
        // A leave carries no position: ask the X server where the pointer went.
        PanelPointerEvent ev;
        ev.type = PanelPointerEvent::Type::leave;
        ev.globalPosition = QCursor::pos();
        ev.position = mapFromGlobal(ev.globalPosition);
        ev.buttons = QGuiApplication::mouseButtons();
        dispatch(ev);
        return true;
    }
    // Ours first; Qt's own backing store paints what was left to it.
    if (event->type() == QEvent::UpdateRequest) paintDirty();
    // Qt turns an expose of a window already shown into a paint event.
    if (event->type() == QEvent::Paint && isExposed() && canPresent()) {
        m_dirty += static_cast<QPaintEvent*>(event)->region();
        requestUpdate();
        return true;
    }
    return QRasterWindow::event(event);
}

void X11PanelWindow::mouseMoveEvent(QMouseEvent* e) {
    dispatch(mouseEvent(PanelPointerEvent::Type::move, *e));
}

void X11PanelWindow::mousePressEvent(QMouseEvent* e) {
    dispatch(mouseEvent(PanelPointerEvent::Type::press, *e));
}

void X11PanelWindow::mouseReleaseEvent(QMouseEvent* e) {
    dispatch(mouseEvent(PanelPointerEvent::Type::release, *e));
}

void X11PanelWindow::wheelEvent(QWheelEvent* e) {
    PanelPointerEvent ev;
    ev.type = PanelPointerEvent::Type::wheel;
    ev.position = e->position();
    ev.globalPosition = e->globalPosition();
    ev.buttons = e->buttons();
    ev.modifiers = e->modifiers();
    ev.pixelDelta = e->pixelDelta();
    ev.angleDelta = e->angleDelta();
    ev.phase = e->phase();
    e->setAccepted(dispatch(ev));
}

void X11PanelWindow::resizeEvent(QResizeEvent* event) {
    QRasterWindow::resizeEvent(event);
    applyInputShape();
}

X11PanelFactory::X11PanelFactory()
    : m_compositor(std::make_unique<X11Compositor>()), m_stacking(std::make_unique<X11Stacking>()) {}

X11PanelFactory::~X11PanelFactory() = default;

std::unique_ptr<PanelWindow> X11PanelFactory::createPanel() {
    return std::make_unique<X11PanelWindow>(*m_compositor, *m_stacking);
}

} // namespace velmora
