// The two sides of the X11 system-tray protocol, small enough to read at a glance:
//   tray-peer host X Y WIDTH HEIGHT   owns _NET_SYSTEM_TRAY_S0 with a window at X,Y and embeds each
//                                     icon that asks to dock, packed left to right from x = 4;
//                                     prints "ready", then "docked" per icon
//   tray-peer icon WIDTH HEIGHT [hidden]
//                                     asks the tray to dock a window of that size (hidden: its
//                                     _XEMBED_INFO says unmapped); prints "docked" once embedded
// Both run until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long requestDock = 0;  // SYSTEM_TRAY_REQUEST_DOCK
constexpr long xembedMapped = 1; // XEMBED_MAPPED
constexpr int firstSlot = 4;

// Xlib's default handler ends the process on a protocol error. With this one the failing call just
// reports failure, which host() checks at XGetGeometry.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
} // an icon may vanish at any time

void say(const char* line) {
    // Stdout to a pipe is fully buffered, and both modes loop forever, so without the flush a
    // waiting reader would never see the line.
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// A 32-bit client message as the tray protocol uses them.
void sendMessage(Display* dpy, Window to, long mask, Window about, Atom type, long l1, long l2) {
    XClientMessageEvent message{};
    message.type = ClientMessage;
    message.window = about;
    message.message_type = type;
    message.format = 32;
    message.data.l[0] = CurrentTime;
    message.data.l[1] = l1;
    message.data.l[2] = l2;
    // The mask picks the receiver: StructureNotifyMask reaches clients that selected it on the
    // window, while NoEventMask reaches the client that created the window.
    XSendEvent(dpy, to, False, mask, reinterpret_cast<XEvent*>(&message));
    XSync(dpy, False);
}

bool wantsMapping(Display* dpy, Window icon, Atom xembedInfo) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads two 32-bit items, version and flags. An icon without the property counts as wanting to
    // be mapped.
    if (XGetWindowProperty(dpy, icon, xembedInfo, 0, 2, False, xembedInfo, &type, &format, &count, &after,
                           &data) != Success ||
        !data)
        return true;
    // Xlib hands format 32 data over as an array of long, even where long has 64 bits. The count
    // test comes first so that a short property is never read past its end.
    const bool mapped = count < 2 || (reinterpret_cast<long*>(data)[1] & xembedMapped);
    XFree(data);
    return mapped;
}

int host(Display* dpy, int x, int y, int width, int height) {
    const Window root = DefaultRootWindow(dpy);
    XSetWindowAttributes attributes{};
    // Keeps a window manager from moving or framing the tray, so it stays at exactly x, y.
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(dpy, DefaultScreen(dpy));
    const Window tray =
        XCreateWindow(dpy, root, x, y, unsigned(width), unsigned(height), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(dpy, tray);

    const Atom selection = XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False);
    const Atom opcode = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
    const Atom xembedInfo = XInternAtom(dpy, "_XEMBED_INFO", False);
    XSetSelectionOwner(dpy, selection, tray, CurrentTime);
    // Setting the owner returns no verdict, so the claim is confirmed by reading it back.
    if (XGetSelectionOwner(dpy, selection) != tray) {
        say("selection taken");
        return 1;
    }
    sendMessage(dpy, root, StructureNotifyMask, root, XInternAtom(dpy, "MANAGER", False), long(selection),
                long(tray));
    // Printed only once the selection is held, so an icon started after this line finds an owner.
    say("ready");

    int slot = firstSlot;
    for (;;) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type != ClientMessage || event.xclient.message_type != opcode ||
            event.xclient.data.l[1] != requestDock)
            continue;
        const Window icon = Window(event.xclient.data.l[2]);
        Window ignoredRoot;
        int ix, iy;
        unsigned w = 0, h = 0, border, depth;
        // An icon that is already gone is skipped: it takes no slot and prints nothing.
        if (!XGetGeometry(dpy, icon, &ignoredRoot, &ix, &iy, &w, &h, &border, &depth)) continue;
        const bool mapped = wantsMapping(dpy, icon, xembedInfo);
        // A hidden icon is embedded but stays unmapped and uses no room. Icons of width 24, 24
        // (hidden) and 16 land at 4, 0 and 28, and the next slot is 44.
        XReparentWindow(dpy, icon, tray, mapped ? slot : 0, 0);
        if (mapped) {
            XMapWindow(dpy, icon);
            slot += int(w);
        }
        // The server has carried out the reparenting and mapping before "docked" is printed, so a
        // reader may measure at once.
        XSync(dpy, False);
        say("docked");
    }
}

int icon(Display* dpy, int width, int height, bool hidden) {
    const Window root = DefaultRootWindow(dpy);
    const Window window = XCreateSimpleWindow(dpy, root, 0, 0, unsigned(width), unsigned(height), 0, 0,
                                              WhitePixel(dpy, DefaultScreen(dpy)));
    const Atom xembedInfo = XInternAtom(dpy, "_XEMBED_INFO", False);
    const long info[2] = {0, hidden ? 0 : xembedMapped};
    XChangeProperty(dpy, window, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    // Must precede the dock request, or the ReparentNotify awaited below could be missed.
    XSelectInput(dpy, window, StructureNotifyMask);

    // Looked up once, without waiting for a tray to appear, so the host has to be ready first.
    const Window owner = XGetSelectionOwner(dpy, XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False));
    if (owner == None) {
        say("no tray");
        return 1;
    }
    // The host selects no events on its tray window, so NoEventMask is what gets the request to
    // it.
    sendMessage(dpy, owner, NoEventMask, owner, XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False),
                requestDock, long(window));

    for (;;) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == ReparentNotify && event.xreparent.parent == owner) say("docked");
    }
}

} // namespace

int main(int argc, char** argv) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        say("no display");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    if (argc == 6 && std::strcmp(argv[1], "host") == 0)
        return host(dpy, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "icon") == 0)
        return icon(dpy, std::atoi(argv[2]), std::atoi(argv[3]),
                    argc == 5 && std::strcmp(argv[4], "hidden") == 0);
    std::fprintf(stderr, "usage: tray-peer host X Y W H | icon W H [hidden]\n");
    // Exit code 2 means bad arguments; 1 means no display, no tray or a selection not obtained.
    return 2;
}
