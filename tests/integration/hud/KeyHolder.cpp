// A second X client that holds media keys: it grabs each key named on its command line on the root
// window, as KEYSYM or KEYSYM+MODIFIERS (hexadecimal keysym, X modifier mask; XF86AudioRaiseVolume
// with no modifiers when none is named), says "ready" (or "refused" when one grab was), and lets go
// and exits when its standard input ends.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

xcb_keycode_t keycodeFor(xcb_connection_t* conn, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        conn, xcb_get_keyboard_mapping(conn, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    xcb_keycode_t code = 0;
    for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(mapping) && !code; ++i)
        if (syms[i] == keysym) code = xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
    free(mapping);
    return code;
}

struct Held {
    xcb_keycode_t code;
    uint16_t modifiers;
};

} // namespace

int main(int argc, char** argv) {
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    const char* defaults[] = {"0x1008FF13"};
    const int count = argc > 1 ? argc - 1 : 1;
    const char* const* names = argc > 1 ? argv + 1 : defaults;
    Held held[32];
    if (count > 32) return 1;
    bool refused = false;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        const auto keysym = xcb_keysym_t(std::strtoul(names[i], &end, 16));
        const auto modifiers = uint16_t(end && *end == '+' ? std::strtoul(end + 1, nullptr, 10) : 0);
        held[i] = {keycodeFor(conn, keysym), modifiers};
        if (!held[i].code) return 1;
        xcb_generic_error_t* error =
            xcb_request_check(conn, xcb_grab_key_checked(conn, 0, root, modifiers, held[i].code,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        refused = refused || error;
        free(error);
    }
    std::puts(refused ? "refused" : "ready");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    for (int i = 0; i < count; ++i)
        xcb_ungrab_key(conn, held[i].code, root, held[i].modifiers);
    xcb_flush(conn);
    xcb_disconnect(conn);
    return 0;
}
