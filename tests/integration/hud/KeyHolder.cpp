// A second X client that holds the volume-up key: it grabs XF86AudioRaiseVolume on the root window
// (no modifiers), says "ready" (or "refused"), and lets go and exits when its standard input ends.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

int main() {
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) return 1;
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        conn, xcb_get_keyboard_mapping(conn, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping) return 1;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    xcb_keycode_t code = 0;
    for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(mapping) && !code; ++i)
        if (syms[i] == 0x1008FF13)
            code = xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
    free(mapping);
    if (!code) return 1;
    xcb_generic_error_t* error = xcb_request_check(
        conn, xcb_grab_key_checked(conn, 0, root, 0, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::puts(error ? "refused" : "ready");
    std::fflush(stdout);
    free(error);
    while (std::getchar() != EOF) {
    }
    xcb_ungrab_key(conn, code, root, 0);
    xcb_flush(conn);
    xcb_disconnect(conn);
    return 0;
}
