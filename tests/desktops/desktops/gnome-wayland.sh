# GNOME Shell headless on Wayland with a virtual monitor, Velmora through its XWayland. Its
# XWayland takes display numbers and abstract sockets as it finds them free, so all of it runs in
# namespaces of the scene's own (root), with a /tmp of its own. No restart: on Wayland the session
# ends with the shell.
needs=(gnome-shell Xwayland unshare /usr/bin/python3)
session=wayland display=own namespaces=private screenshots=gnome-shell input=mutter-remote-desktop

xauth_file() { compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" | head -n 1; }
desktop_start() {
    local attempt shell_pid p
    # Without the system's XWayland start-up scripts (/etc/xdg/Xwayland-session.d): mutter waits
    # for them, and they talk to the X server it is starting; now and then nothing answered.
    mkdir "$work/xdg"
    export XDG_CURRENT_DESKTOP=GNOME XDG_CONFIG_DIRS="$work/xdg" WAYLAND_DISPLAY=velmora-wayland
    # Mutter's own start-up still leaves its XWayland mute about once in ten starts on a loaded
    # machine (the server idles, no client gets an answer): that shell is stopped and started
    # again, up to three times.
    for attempt in 1 2 3; do
        gnome-shell --wayland --headless --virtual-monitor 1920x1080 --wayland-display velmora-wayland \
            >"$work/desktop.log" 2>&1 &
        shell_pid=$!
        pids+=("$shell_pid")
        wait_for 60 xauth_file || stop "no XWayland" "$work/desktop.log"
        XAUTHORITY=$(xauth_file)
        export XAUTHORITY DISPLAY=:0
        wait_for 30 timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK && break
        ((attempt < 3)) || stop "XWayland does not answer (start $attempt)" "$work/desktop.log"
        echo "desktop-scene: XWayland does not answer (start $attempt)" >&2
        for p in $(namespace_pids); do
            [[ $(cat "/proc/$p/comm" 2>/dev/null) == @(gnome-shell|Xwayland) ]] && kill -KILL "$p" 2>/dev/null || true
        done
        wait "$shell_pid" 2>/dev/null || true
        rm -f /tmp/.X11-unix/X* /tmp/.X*-lock "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* "$XDG_RUNTIME_DIR"/velmora-wayland*
    done
}
desktop_settle() { gnome_leave_overview; }
windows_in_front() { overview_left; }
# Escape often never reaches the menu here (XWayland gets keys only for a window the shell
# focuses, which an unmanaged menu is not): a click outside closes it.
close_menu() { pointer 960 600 && click 1; }
