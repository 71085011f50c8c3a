// A test peer on a wlroots compositor: it gives the seat a pointer (a virtual one; a headless
// compositor has none until a client makes it), scrolls it as a touchpad or a wheel would, and
// shows an ordinary window that reports the clicks it gets. Commands on standard input, one a line:
//   scroll finger DX      a two-finger horizontal scroll of DX pixels, in steps, ended by axis_stop
//   scroll wheel STEPS    a horizontal wheel turned STEPS notches
//   window                opens the window; it prints "click X Y" for every button pressed on it
// It prints "ready" once the pointer exists and "ok" after each command.
#include "wlr-virtual-pointer-unstable-v1-client.h"
#include "xdg-shell-client.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Filled by `global` during the first roundtrip in `main` and null until then. `main` refuses to
// go on if one of the first five is missing, so the code after that check uses them without
// testing; `virtualPointer` is created right after it.
wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
wl_seat* seat = nullptr;
xdg_wm_base* wmBase = nullptr;
zwlr_virtual_pointer_manager_v1* pointerManager = nullptr;
zwlr_virtual_pointer_v1* virtualPointer = nullptr;

// Null until the `window` command. `windowSurface` also serves as the mark that the window is
// already open.
wl_surface* windowSurface = nullptr;
xdg_surface* windowXdg = nullptr;
xdg_toplevel* windowToplevel = nullptr;
wl_pointer* seatPointer = nullptr;
// Kept up to date by `enter`, `leave` and `motion`, because a button event carries neither a
// surface nor a position. The coordinates are relative to the surface.
bool pointerOnWindow = false;
double pointerX = 0, pointerY = 0;

// Runs once for each global the compositor announces. Binding above the announced version is a
// protocol error, so the seat takes the lower of that and 5: 9 gives 5, 3 gives 3. With several
// seats the first one stays. The compositor is bound at 4 because `wl_surface_damage_buffer` needs
// that version.
void global(void*, wl_registry* r, uint32_t name, const char* iface, uint32_t version) {
    if (!std::strcmp(iface, wl_compositor_interface.name))
        compositor = static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
    else if (!std::strcmp(iface, wl_shm_interface.name))
        shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
    else if (!std::strcmp(iface, wl_seat_interface.name) && !seat)
        seat =
            static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, version < 5 ? version : 5));
    else if (!std::strcmp(iface, xdg_wm_base_interface.name))
        wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, 1));
    else if (!std::strcmp(iface, zwlr_virtual_pointer_manager_v1_interface.name))
        pointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener{global, globalRemove};

// A client that leaves pings unanswered may be treated as hung.
void ping(void*, xdg_wm_base* base, uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener wmBaseListener{ping};

// A grey picture of the size the compositor asks for.
void paintWindow(int width, int height) {
    // A size of zero in a configure leaves the choice to the client.
    if (width <= 0) width = 640;
    if (height <= 0) height = 480;
    // Four bytes a pixel: 640 by 480 gives a stride of 2560 and 1,228,800 bytes.
    const int stride = width * 4;
    const size_t bytes = size_t(stride) * size_t(height);
    // The compositor maps the same memory through this descriptor. A new memfd is empty, so it has
    // to be given its length before the pixels can be written.
    const int fd = memfd_create("peer", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) std::exit(3);
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) std::exit(3);
    auto* pixels = static_cast<uint32_t*>(data);
    for (size_t i = 0; i < bytes / 4; ++i)
        pixels[i] = 0xff808080;
    munmap(data, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(bytes));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive, and the connection holds its own duplicate of the
    // descriptor once the request is queued, so both can be let go here.
    wl_shm_pool_destroy(pool);
    close(fd);
    // Attach and damage are only pending state; the commit applies them together.
    wl_surface_attach(windowSurface, buffer, 0, 0);
    wl_surface_damage_buffer(windowSurface, 0, 0, width, height);
    wl_surface_commit(windowSurface);
}

// The toplevel's configure brings the size first and the surface's configure closes the sequence,
// so the size waits here in between.
int pendingWidth = 0, pendingHeight = 0;
void surfaceConfigure(void*, xdg_surface* surface, uint32_t serial) {
    // The acknowledgement has to precede the commit in `paintWindow` that answers this configure.
    xdg_surface_ack_configure(surface, serial);
    paintWindow(pendingWidth, pendingHeight);
}
const xdg_surface_listener xdgSurfaceListener{surfaceConfigure};
void toplevelConfigure(void*, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
    pendingWidth = w;
    pendingHeight = h;
}
// A request to close is ignored; the window lasts as long as the process.
void toplevelClose(void*, xdg_toplevel*) {}
// This event and the next belong to later versions of the protocol than the 1 bound above, so they
// are not sent; the listener struct merely has slots for them.
void toplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener{toplevelConfigure, toplevelClose, toplevelBounds,
                                             toplevelCapabilities};

void enter(void*, wl_pointer*, uint32_t, wl_surface* s, wl_fixed_t x, wl_fixed_t y) {
    pointerOnWindow = s == windowSurface;
    pointerX = wl_fixed_to_double(x);
    pointerY = wl_fixed_to_double(y);
}
void leave(void*, wl_pointer*, uint32_t, wl_surface*) {
    pointerOnWindow = false;
}
void motion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    pointerX = wl_fixed_to_double(x);
    pointerY = wl_fixed_to_double(y);
}
void button(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    if (pointerOnWindow && state == WL_POINTER_BUTTON_STATE_PRESSED) {
        std::printf("click %d %d\n", int(pointerX), int(pointerY));
        std::fflush(stdout);
    }
}
// These events are of no interest, but libwayland aborts when an event arrives whose listener
// entry is null, so each one needs a function.
void axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void frame(void*, wl_pointer*) {}
void axisSource(void*, wl_pointer*, uint32_t) {}
void axisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void axisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void axisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
#ifdef WL_POINTER_AXIS_RELATIVE_DIRECTION_SINCE_VERSION
void axisRelativeDirection(void*, wl_pointer*, uint32_t, uint32_t) {} // wayland 1.22+
#endif
// The entries are positional and must follow the order of events in the protocol.
const wl_pointer_listener pointerListener{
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

void openWindow() {
    // A repeated `window` command changes nothing and is still answered with "ok".
    if (windowSurface) return;
    windowSurface = wl_compositor_create_surface(compositor);
    windowXdg = xdg_wm_base_get_xdg_surface(wmBase, windowSurface);
    xdg_surface_add_listener(windowXdg, &xdgSurfaceListener, nullptr);
    windowToplevel = xdg_surface_get_toplevel(windowXdg);
    xdg_toplevel_add_listener(windowToplevel, &toplevelListener, nullptr);
    xdg_toplevel_set_title(windowToplevel, "peer window");
    xdg_toplevel_set_app_id(windowToplevel, "velmora-test-peer");
    // This first commit carries no buffer on purpose: it asks for the initial configure, and
    // attaching a picture before that arrives is a protocol error. The first picture is drawn in
    // `surfaceConfigure`.
    wl_surface_commit(windowSurface);
    // A seat may be asked for its pointer only when it has one. The virtual pointer made in `main`
    // before commands are read provides it.
    seatPointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(seatPointer, &pointerListener, nullptr);
}

// Milliseconds cut to 32 bits, which wrap after about 49.7 days; only differences between
// timestamps mean anything.
uint32_t now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// The distance is split evenly over eight frames: 80 becomes eight steps of 10. Each frame names
// its source, so the receiver can tell finger scrolling from a wheel.
void scrollFinger(double dx) {
    const int steps = 8;
    for (int i = 0; i < steps; ++i) {
        zwlr_virtual_pointer_v1_axis_source(virtualPointer, WL_POINTER_AXIS_SOURCE_FINGER);
        zwlr_virtual_pointer_v1_axis(virtualPointer, now(), WL_POINTER_AXIS_HORIZONTAL_SCROLL,
                                     wl_fixed_from_double(dx / steps));
        zwlr_virtual_pointer_v1_frame(virtualPointer);
    }
    // The stop gets a frame of its own and tells the receiver that the fingers have lifted;
    // without it the gesture would have no end.
    zwlr_virtual_pointer_v1_axis_source(virtualPointer, WL_POINTER_AXIS_SOURCE_FINGER);
    zwlr_virtual_pointer_v1_axis_stop(virtualPointer, now(), WL_POINTER_AXIS_HORIZONTAL_SCROLL);
    zwlr_virtual_pointer_v1_frame(virtualPointer);
}

// Multiplying by the direction gives the absolute count: −3 sends three frames, each with −15 and
// a discrete step of −1. Zero sends nothing.
void scrollWheel(int notches) {
    const int direction = notches < 0 ? -1 : 1;
    for (int i = 0; i < notches * direction; ++i) {
        zwlr_virtual_pointer_v1_axis_source(virtualPointer, WL_POINTER_AXIS_SOURCE_WHEEL);
        zwlr_virtual_pointer_v1_axis_discrete(virtualPointer, now(), WL_POINTER_AXIS_HORIZONTAL_SCROLL,
                                              wl_fixed_from_int(15 * direction), direction);
        zwlr_virtual_pointer_v1_frame(virtualPointer);
    }
}

} // namespace

// Exits with 0 when the input ends, 1 when the connection fails while running, and 2 when the
// setup is impossible; `paintWindow` exits with 3 if it gets no memory.
int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "peer: no Wayland compositor\n");
        return 2;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    // Waits until the announcements have been delivered; before this returns, the globals are
    // still null.
    wl_display_roundtrip(display);
    if (!compositor || !shm || !seat || !wmBase || !pointerManager) {
        std::fprintf(stderr, "peer: the compositor lacks a global this peer needs\n");
        return 2;
    }
    xdg_wm_base_add_listener(wmBase, &wmBaseListener, nullptr);
    virtualPointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager, seat);
    // Makes sure the compositor has handled the pointer's creation before "ready" is printed.
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);

    std::string line;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
    for (;;) {
        // Requests are only queued by the calls that make them. Replies such as a pong would stay
        // here while `poll` sleeps if they were not sent first.
        wl_display_flush(display);
        // An interrupted wait is simply repeated.
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (wl_display_dispatch(display) < 0) return 1;
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buf[256];
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            // The end of the input ends the peer; an unfinished last line is dropped.
            if (n <= 0) return 0;
            line.append(buf, size_t(n));
            size_t end;
            // A read may bring several commands or part of one. From "window\nscr" the window is
            // opened, and "scr" waits for the rest of its line.
            while ((end = line.find('\n')) != std::string::npos) {
                const std::string cmd = line.substr(0, end);
                line.erase(0, end + 1);
                double value = 0;
                // The result is 1 only if a number was read. Lines that match no command do
                // nothing but still get their "ok", and a wheel count loses its fraction: 2.9
                // turns two notches.
                if (std::sscanf(cmd.c_str(), "scroll finger %lf", &value) == 1)
                    scrollFinger(value);
                else if (std::sscanf(cmd.c_str(), "scroll wheel %lf", &value) == 1)
                    scrollWheel(int(value));
                else if (cmd == "window")
                    openWindow();
                // The "ok" means the compositor has handled the command's requests. Events
                // delivered meanwhile are dispatched here too, so a "click" line can come before
                // it. A new window's configure may still arrive later and is then painted from the
                // main loop.
                wl_display_roundtrip(display);
                std::printf("ok\n");
                std::fflush(stdout);
            }
        }
    }
}
