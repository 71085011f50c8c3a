/*
 * Runs a client connection to the Wayland compositor from the Qt loop, turning its C callbacks
 * into output records and pointer events. Startup binds the globals in two roundtrips; start()
 * then hooks the socket and the event dispatcher. Registry, seat and pointer callbacks get the
 * connection as user data, while output callbacks get their WaylandOutput, which points back to
 * its owner. Pointer callbacks store focus, position, buttons and scroll in members, then call
 * deliver(), which completes the event and routes it by focused surface. Read, dispatch and flush
 * errors end in fail(), after which m_failed turns further reads and flushes into no-ops.
 */
#include "platform/linux/wayland/WaylandDisplay.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/linux/wayland/WaylandLayerShell.h"
#include <fractional-scale-v1-client.h>
#include <linux/input-event-codes.h>
#include <viewporter-client.h>
#include <wayland-client.h>
#include <xdg-output-unstable-v1-client.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora {

// The C callbacks of the protocol objects, with access to the connection's state.
struct WaylandDisplay::Listeners {
    static WaylandDisplay& self(void* data) { return *static_cast<WaylandDisplay*>(data); }

    // Runs once for each global announced, in whatever order the compositor chooses. The null
    // tests keep the first of each kind; outputs have none, since there can be several.
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
        WaylandDisplay& d = self(data);
        // Binding above the announced version is a protocol error, and binding above `highest`
        // could bring events the listeners do not handle. With a highest of 4, an announced 6
        // binds 4 and an announced 3 binds 3.
        const auto bind = [&](const wl_interface* iface, uint32_t highest) {
            return wl_registry_bind(registry, name, iface, std::min(version, highest));
        };
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !d.m_compositor) {
            d.m_compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !d.m_shm) {
            d.m_shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
        } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !d.m_layerShell) {
            d.m_layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
        } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && !d.m_viewporter) {
            d.m_viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
        } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 &&
                   !d.m_fractionalScale) {
            d.m_fractionalScale = static_cast<wp_fractional_scale_manager_v1*>(
                bind(&wp_fractional_scale_manager_v1_interface, 1));
        } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
                   !d.m_xdgOutputManager) {
            d.m_xdgOutputManager =
                static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
            // Outputs announced before this manager found watchXdgOutput() returning early, so
            // they catch up here. Later ones get theirs in bindOutput().
            for (auto& output : d.m_outputs)
                d.watchXdgOutput(*output);
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !d.m_seat) {
            // Kept because axis() must know whether frame events will come. The cap has to match
            // the one in the bind below; from version 8 on, axis_value120 replaces the
            // axis_discrete steps that frame() reads.
            d.m_seatVersion = std::min(version, 7u);
            d.m_seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 7));
            wl_seat_add_listener(d.m_seat, &seatListener, &d);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            d.bindOutput(name, version);
        }
    }
    // The name may belong to any kind of global; removeOutput() ignores those that are not
    // outputs.
    static void globalRemove(void* data, wl_registry*, uint32_t name) { self(data).removeOutput(name); }
    static constexpr wl_registry_listener registryListener{global, globalRemove};

    // Outputs: the user data is the WaylandOutput; the connection is reached through its list.
    static WaylandOutput& out(void* data) { return *static_cast<WaylandOutput*>(data); }
    static void geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
                         const char*, int32_t transform) {
        out(data).position = {x, y};
        out(data).transform = transform;
    }
    static void mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
        // A compositor may also list modes that are not in use; only the current one describes the
        // picture.
        if (flags & WL_OUTPUT_MODE_CURRENT) out(data).modeSize = {width, height};
    }
    static void outputDone(void* data, wl_output*) {
        // The owner is a void pointer, so this cast must name exactly the type bindOutput()
        // stored. With two base classes, a pointer to one of them could hold a different address.
        static_cast<WaylandDisplay*>(out(data).owner)->outputDone(out(data));
    }
    static void scale(void* data, wl_output*, int32_t factor) { out(data).scale = factor; }
    static void outputName(void* data, wl_output*, const char* name) {
        out(data).name = QString::fromUtf8(name);
    }
    static void description(void*, wl_output*, const char*) {}
    // Entries are matched by position, in the order of the protocol's events. An event that
    // arrives at an empty slot aborts the client, which is why unused events still have empty
    // handlers.
    static constexpr wl_output_listener outputListener{geometry, mode,       outputDone,
                                                       scale,    outputName, description};

    static void logicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
        out(data).logicalPosition = {x, y};
    }
    static void logicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
        out(data).logicalSize = {width, height};
    }
    static void xdgDone(void*, zxdg_output_v1*) {} // wl_output.done ends each change from v3 on
    // A name counts as a placeholder when it is empty or begins with "WL-", the form bindOutput()
    // gives it.
    static void xdgName(void* data, zxdg_output_v1*, const char* name) {
        // wl_output v4 names win; xdg-output names serve older compositors.
        if (out(data).name.isEmpty() || out(data).name.startsWith(QLatin1String("WL-")))
            out(data).name = QString::fromUtf8(name);
    }
    static void xdgDescription(void*, zxdg_output_v1*, const char*) {}
    static constexpr zxdg_output_v1_listener xdgOutputListener{logicalPosition, logicalSize, xdgDone, xdgName,
                                                               xdgDescription};

    // Comes again whenever the seat's devices change, so setPointer() has to accept a repeated
    // state.
    static void capabilities(void* data, wl_seat*, uint32_t caps) {
        self(data).setPointer(caps & WL_SEAT_CAPABILITY_POINTER);
    }
    static void seatName(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener seatListener{capabilities, seatName};

    static void enter(void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        WaylandDisplay& d = self(data);
        // Set before deliver(), which finds the target by the focus. Motion, button and axis
        // events name no surface and rely on this one.
        d.m_focus = surface;
        d.m_local = {wl_fixed_to_double(x), wl_fixed_to_double(y)};
        PanelPointerEvent e;
        e.type = PanelPointerEvent::Type::enter;
        d.deliver(e);
    }
    static void leave(void* data, wl_pointer*, uint32_t, wl_surface*) {
        WaylandDisplay& d = self(data);
        PanelPointerEvent e;
        e.type = PanelPointerEvent::Type::leave;
        // Delivered while m_focus still names the surface; once it is cleared, the target would
        // never hear of the leave.
        d.deliver(e);
        d.m_focus = nullptr;
        // Where it went is not told; it left our input region, so it is outside every notch.
        d.m_pointerPosition = pointerNowhere;
        // Outside our surfaces nothing tells what is held; a drag that ends there ends for us too.
        d.m_buttons = Qt::NoButton;
    }
    static void motion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        WaylandDisplay& d = self(data);
        d.m_local = {wl_fixed_to_double(x), wl_fixed_to_double(y)};
        PanelPointerEvent e;
        e.type = PanelPointerEvent::Type::move;
        d.deliver(e);
    }
    static void button(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t code, uint32_t state) {
        WaylandDisplay& d = self(data);
        Qt::MouseButton b = Qt::NoButton;
        switch (code) {
        case BTN_LEFT:
            b = Qt::LeftButton;
            break;
        case BTN_RIGHT:
            b = Qt::RightButton;
            break;
        case BTN_MIDDLE:
            b = Qt::MiddleButton;
            break;
        case BTN_SIDE:
            b = Qt::BackButton;
            break;
        case BTN_EXTRA:
            b = Qt::ForwardButton;
            break;
        default:
            // Other buttons are dropped whole: they neither change m_buttons nor reach a target.
            return;
        }
        const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
        // Updated before delivery, so a press includes its own button in `buttons` and a release
        // no longer does. Releasing right while left is held reports left alone.
        d.m_buttons.setFlag(b, pressed);
        PanelPointerEvent e;
        e.type = pressed ? PanelPointerEvent::Type::press : PanelPointerEvent::Type::release;
        e.button = b;
        d.deliver(e);
    }
    static void axis(void* data, wl_pointer*, uint32_t, uint32_t which, wl_fixed_t value) {
        // Values add up until frame() takes them, so a diagonal scroll becomes one event with both
        // axes filled.
        Axis& a = self(data).m_axis;
        a.any = true;
        (which == WL_POINTER_AXIS_HORIZONTAL_SCROLL ? a.value.rx() : a.value.ry()) +=
            wl_fixed_to_double(value);
        // Compositors before wl_pointer v5 send no frames: each axis event stands alone.
        if (self(data).m_seatVersion < 5) frame(data, nullptr);
    }
    static void axisSource(void* data, wl_pointer*, uint32_t source) { self(data).m_axis.source = source; }
    // Marks the frame as used even though it may carry no movement; otherwise frame() would drop
    // it and the scroll would never end.
    static void axisStop(void* data, wl_pointer*, uint32_t, uint32_t) {
        self(data).m_axis.any = true;
        self(data).m_axis.stop = true;
    }
    // Leaves `any` alone, because the protocol pairs these steps with an axis event in the same
    // frame.
    static void axisDiscrete(void* data, wl_pointer*, uint32_t which, int32_t steps) {
        (which == WL_POINTER_AXIS_HORIZONTAL_SCROLL ? self(data).m_axis.discrete.rx()
                                                    : self(data).m_axis.discrete.ry()) += steps;
    }
    static void axisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
#ifdef WL_POINTER_AXIS_RELATIVE_DIRECTION_SINCE_VERSION
    // Since wayland 1.22 (seat version 9, above the one bound): whether the scroll is "natural".
    static void axisRelativeDirection(void*, wl_pointer*, uint32_t, uint32_t) {}
#endif
    static void frame(void* data, wl_pointer*) {
        WaylandDisplay& d = self(data);
        // Copied and reset first, so that neither an early return nor a handler leaves old scroll
        // data for the next frame.
        const Axis a = d.m_axis;
        d.m_axis = Axis{};
        // Frames also close groups of motion, button, enter and leave events, which have already
        // been delivered.
        if (!a.any) return;
        PanelPointerEvent e;
        e.type = PanelPointerEvent::Type::wheel;
        // Wayland's axes grow right and down; Qt's deltas grow towards the top-left.
        if (a.source == WL_POINTER_AXIS_SOURCE_FINGER || a.source == WL_POINTER_AXIS_SOURCE_CONTINUOUS) {
            // A touchpad: precise deltas and real phases, begun by the first frame and ended by
            // axis_stop.
            e.pixelDelta = QPoint(-qRound(a.value.x()), -qRound(a.value.y()));
            // A stop without movement only ends a scroll that was begun; a lone stop is ignored,
            // so targets see no end without a begin.
            if (a.stop && a.value.isNull()) {
                if (!d.m_fingerScrolling) return;
                e.phase = Qt::ScrollEnd;
                d.m_fingerScrolling = false;
            } else {
                e.phase = d.m_fingerScrolling ? Qt::ScrollUpdate : Qt::ScrollBegin;
                d.m_fingerScrolling = true;
                // Movement and stop in one frame become two events: the movement goes out here,
                // then a ScrollEnd with no delta goes out at the bottom.
                if (a.stop) {
                    d.deliver(e);
                    e.pixelDelta = {};
                    e.phase = Qt::ScrollEnd;
                    d.m_fingerScrolling = false;
                }
            }
        } else {
            // A wheel: 120 per notch, and no phases (the gesture logic supplies the quiet rule).
            e.angleDelta = a.discrete.isNull() ? QPoint(-qRound(a.value.x() * 8), -qRound(a.value.y() * 8))
                                               : QPoint(-a.discrete.x() * 120, -a.discrete.y() * 120);
            // One step down (discrete y of 1) gives -120; without steps, a value of 15 gives -15 *
            // 8 = -120. A stop without movement or a value that rounds to nothing ends here.
            // Frames that name no source also take this branch.
            if (e.angleDelta.isNull()) return;
        }
        d.deliver(e);
    }
    static constexpr wl_pointer_listener pointerListener{
        enter,
        leave,
        motion,
        button,
        axis,
        frame,
        axisSource,
        axisStop,
        axisDiscrete,
        axisValue120,
#ifdef WL_POINTER_AXIS_RELATIVE_DIRECTION_SINCE_VERSION
        axisRelativeDirection,
#endif
    };
};

std::unique_ptr<WaylandDisplay> WaylandDisplay::connectToCompositor(QString* error) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        if (error)
            *error = QStringLiteral("cannot connect to the Wayland compositor: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    // The constructor is private, so make_unique cannot be used. Once m_display is set, each early
    // return cleans up through the destructor.
    std::unique_ptr<WaylandDisplay> d(new WaylandDisplay());
    d->m_display = display;
    d->m_registry = wl_display_get_registry(display);
    // Added before the first roundtrip, since the announcements are dispatched there and would be
    // lost without a listener.
    wl_registry_add_listener(d->m_registry, &Listeners::registryListener, d.get());
    // Globals, then the outputs' and the seat's first events.
    for (int i = 0; i < 2; ++i) {
        // A roundtrip returns once the compositor has handled everything sent before it. The first
        // brings the globals, whose callbacks send the binds; the second brings the events those
        // binds cause.
        if (wl_display_roundtrip(display) < 0) {
            if (error) *error = QStringLiteral("the Wayland compositor failed while starting up");
            return nullptr;
        }
    }
    // Success does not mean that each global exists: the accessors return null for those not
    // announced. outputsChanged has had no receiver so far, so the caller must read outputs() for
    // the starting set.
    return d;
}

WaylandDisplay::~WaylandDisplay() {
    // The notifier watches the connection's descriptor, so it goes before the disconnect closes
    // that.
    delete m_notifier;
    // Proxies are the client's own memory: they go before the connection, broken or not.
    while (!m_outputs.empty())
        removeOutput(m_outputs.back()->globalName);
    // The pointer came from the seat and is let go before it.
    setPointer(false);
    if (m_seat) wl_seat_destroy(m_seat);
    if (m_xdgOutputManager) zxdg_output_manager_v1_destroy(m_xdgOutputManager);
    if (m_fractionalScale) wp_fractional_scale_manager_v1_destroy(m_fractionalScale);
    if (m_viewporter) wp_viewporter_destroy(m_viewporter);
    if (m_layerShell) {
        // Its destroy request came with version 3.
        if (zwlr_layer_shell_v1_get_version(m_layerShell) >= 3)
            zwlr_layer_shell_v1_destroy(m_layerShell);
        else
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_layerShell));
    }
    if (m_shm) wl_shm_destroy(m_shm);
    if (m_compositor) wl_compositor_destroy(m_compositor);
    if (m_registry) wl_registry_destroy(m_registry);
    // Last, because the proxies above all belong to this display.
    if (m_display) wl_display_disconnect(m_display);
}

void WaylandDisplay::start() {
    // A second call would otherwise dispatch and flush twice per turn of the loop.
    if (m_notifier) return;
    m_notifier = new QSocketNotifier(wl_display_get_fd(m_display), QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &WaylandDisplay::readEvents);
    // Requests made while handling anything else leave before the loop sleeps.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        if (m_failed) return;
        // Events may already be queued in memory, where the socket notifier cannot see them; they
        // would wait for the next traffic. Dispatching comes before the flush so that requests
        // made by the callbacks leave too.
        if (wl_display_dispatch_pending(m_display) < 0) return fail();
        flush();
    });
}

void WaylandDisplay::readEvents() {
    if (m_failed) return;
    // prepare_read refuses while events are still queued, so these are dispatched until the queue
    // is empty. Once it succeeds, the read must be carried out or cancelled.
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0) return fail();
    }
    // read_events ends the prepared read even when it fails, so returning here leaves nothing to
    // cancel. It only queues the events; the dispatch runs the callbacks.
    if (wl_display_read_events(m_display) < 0 || wl_display_dispatch_pending(m_display) < 0) return fail();
    flush();
}

void WaylandDisplay::flush() {
    if (m_failed) return;
    // A full socket (EAGAIN) keeps the rest for the next flush; anything else is fatal.
    if (wl_display_flush(m_display) < 0 && errno != EAGAIN) fail();
}

bool WaylandDisplay::hasHungUp(int waitMs) const {
    if (m_failed) return true;
    // Asked for no events: only the end of the connection (always reported) wakes the wait.
    pollfd p{wl_display_get_fd(m_display), 0, 0};
    int n;
    do {
        // A signal restarts the wait with the full time, so the total can exceed `waitMs`. Zero
        // looks once without waiting, and a negative value waits without limit.
        n = poll(&p, 1, waitMs);
    } while (n < 0 && errno == EINTR);
    // A timeout or a failed poll counts as not hung up. The result is only reported: m_failed
    // stays as it was and no signal is sent.
    return n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

void WaylandDisplay::fail() {
    if (m_failed) return;
    const int err = wl_display_get_error(m_display);
    // Set before the signal, so a receiver that calls flush() or lands here again returns at once.
    m_failed = true;
    // A closed socket stays readable and would wake the loop endlessly. The notifier is disabled,
    // not deleted, because its own signal may be what led here.
    if (m_notifier) m_notifier->setEnabled(false);
    QString reason;
    const wl_interface* iface = nullptr;
    uint32_t id = 0;
    if (err == EPROTO) {
        const uint32_t code = wl_display_get_protocol_error(m_display, &iface, &id);
        reason = QStringLiteral("the Wayland compositor reported a protocol error (%1 %2, code %3)")
                     .arg(QString::fromLatin1(iface ? iface->name : "unknown"))
                     .arg(id)
                     .arg(code);
    } else {
        reason = QStringLiteral("the connection to the Wayland compositor was lost");
    }
    emit failed(reason);
}

// Leaves out outputs whose first description is incomplete. The pointers stay owned by m_outputs
// and are good only until that output is removed; adding others does not move them.
std::vector<const WaylandOutput*> WaylandDisplay::outputs() const {
    std::vector<const WaylandOutput*> list;
    for (const auto& o : m_outputs)
        if (o->ready) list.push_back(o.get());
    return list;
}

const WaylandOutput* WaylandDisplay::output(quint32 globalName) const {
    for (const auto& o : m_outputs)
        if (o->globalName == globalName && o->ready) return o.get();
    return nullptr;
}

void WaylandDisplay::bindOutput(quint32 name, quint32 version) {
    // `done` is needed to know when a description is whole (v2).
    if (version < 2) return;
    auto o = std::make_unique<WaylandOutput>();
    o->globalName = name;
    o->owner = this;
    // Stands in until a real name arrives, and remains where neither wl_output nor xdg-output
    // sends one. Global 12 becomes "WL-12".
    o->name = QStringLiteral("WL-%1").arg(name);
    o->output = static_cast<wl_output*>(
        wl_registry_bind(m_registry, name, &wl_output_interface, std::min(version, 4u)));
    // The callbacks keep this raw address. It stays valid when the unique_ptr moves into the
    // vector, because the object itself is on the heap.
    wl_output_add_listener(o->output, &Listeners::outputListener, o.get());
    watchXdgOutput(*o);
    m_outputs.push_back(std::move(o));
}

void WaylandDisplay::watchXdgOutput(WaylandOutput& output) {
    // Called both when an output is bound and when the manager appears; whichever comes second
    // makes the object, and the test on xdgOutput prevents another.
    if (!m_xdgOutputManager || output.xdgOutput) return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(m_xdgOutputManager, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &Listeners::xdgOutputListener, &output);
}

void WaylandDisplay::outputDone(WaylandOutput& output) {
    QRect geometry;
    // A default QSize is invalid, so until xdg-output has sent its size the fallback below is
    // used, and a later `done` replaces it.
    if (output.xdgOutput && output.logicalSize.isValid()) {
        geometry = QRect(output.logicalPosition, output.logicalSize);
    } else {
        // Without xdg-output: the mode, turned and divided by the scale.
        QSize size = output.modeSize;
        // Odd transforms are the quarter turns, flipped or not. A 2560x1600 mode with transform 1
        // and scale 2 turns into 1600x2560, then 800x1280.
        if (output.transform % 2 == 1) size.transpose();
        // Keeps the division below from meeting a zero or negative scale.
        const int scale = std::max(1, output.scale);
        geometry = QRect(output.position, QSize(size.width() / scale, size.height() / scale));
    }
    output.geometry = geometry;
    output.ready = true;
    emit outputsChanged();
}

void WaylandDisplay::removeOutput(quint32 name) {
    const auto it = std::find_if(m_outputs.begin(), m_outputs.end(),
                                 [name](const auto& o) { return o->globalName == name; });
    if (it == m_outputs.end()) return;
    // Taken out of the list before anything is destroyed, so the receivers of the signal below no
    // longer find it, while the record lives until this method returns.
    std::unique_ptr<WaylandOutput> gone = std::move(*it);
    m_outputs.erase(it);
    if (gone->xdgOutput) zxdg_output_v1_destroy(gone->xdgOutput);
    // The release request tells the compositor too; versions without it can only drop the client's
    // proxy.
    if (wl_output_get_version(gone->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(gone->output);
    else
        wl_output_destroy(gone->output);
    // The destructor also comes through here, once for each remaining output.
    emit outputsChanged();
}

// Does nothing when the state is already as asked. Asking for a pointer needs a bound seat, which
// holds because that call comes from the seat's own callback.
void WaylandDisplay::setPointer(bool present) {
    if (present && !m_pointer) {
        m_pointer = wl_seat_get_pointer(m_seat);
        wl_pointer_add_listener(m_pointer, &Listeners::pointerListener, this);
    } else if (!present && m_pointer) {
        if (wl_pointer_get_version(m_pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(m_pointer);
        else
            wl_pointer_destroy(m_pointer);
        m_pointer = nullptr;
        m_focus = nullptr;
        // A button held when the pointer vanishes gets no release event, so it would stay pressed.
        m_buttons = Qt::NoButton;
    }
}

// The target is not owned and must be removed before it or its surface is destroyed. Adding the
// same surface again replaces its target.
void WaylandDisplay::addPointerTarget(wl_surface* surface, WaylandPointerTarget* target) {
    m_targets[surface] = target;
}

void WaylandDisplay::removePointerTarget(wl_surface* surface) {
    m_targets.erase(surface);
    // A later surface could get the same address, so the focus must not outlive this one. Events
    // until the next enter are then dropped.
    if (m_focus == surface) m_focus = nullptr;
}

void WaylandDisplay::deliver(PanelPointerEvent event) {
    // With no focus, or a focus nobody registered, the event is dropped and m_pointerPosition
    // keeps its value.
    const auto it = m_focus ? m_targets.find(m_focus) : m_targets.end();
    if (it == m_targets.end()) return;
    const bool left = event.type == PanelPointerEvent::Type::leave;
    event.position = left ? pointerNowhere : m_local;
    // A surface at (800, 0) with the pointer at (12.5, 4) on it gives (812.5, 4).
    event.globalPosition = left ? pointerNowhere : it->second->globalOrigin() + m_local;
    event.buttons = m_buttons;
    // Stored before the target runs, so location() agrees with the event inside its handler.
    m_pointerPosition = event.globalPosition;
    // Comes last because the handler may remove its own target, which would invalidate the
    // iterator.
    it->second->pointerEvent(event);
}

} // namespace velmora
