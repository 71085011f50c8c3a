# GNOME Shell on Xvfb. Its own checks, with GNOME's media-key daemon running: after "Use Velmora"
# the volume key shows Velmora's HUD and not GNOME's level display, and GNOME's is back once the
# keys are given back. Restart: Alt+F2 r.
needs=(gnome-shell Xvfb)
session=x11 display=xvfb namespaces=shared screenshots=import input=xdotool
restarts=(shell)

desktop_start() {
    export XDG_CURRENT_DESKTOP=GNOME
    gnome-shell --x11 --replace >"$work/desktop.log" 2>&1 &
    pids+=($!)
}
desktop_settle() { gnome_leave_overview; }
# GNOME's shell comes back in its overview, as at login, which hides every window: leave it.
windows_in_front() { overview_left; }
desktop_steps() { gnome_media_keys; }

restart_shell() { # Alt+F2 r
    local before
    # The run dialog takes the keyboard: the focused window below sees a FocusOut of the grab.
    xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^below$' | head -n 1)" || true
    grabs() { grep -c 'mode NotifyGrab' "$work/xev.log" || true; }
    for _ in 1 2 3; do
        before=$(grabs)
        xdotool key alt+F2
        grabbed() { (($(grabs) > before)); }
        wait_for 10 grabbed && break
    done
    shell_starts=$(grep -c 'GNOME Shell started' "$work/desktop.log" || true)
    xdotool type r
    xdotool key Return
    # The shell runs itself again in the same process (it logs its start), in its overview;
    # shell_starts stays for desktop_back, called after this returns.
    desktop_back() { (($(grep -c 'GNOME Shell started' "$work/desktop.log" || true) > shell_starts)) && work_top; }
}
