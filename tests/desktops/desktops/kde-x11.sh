# KDE Plasma on X11: KWin compositing with OpenGL, plasmashell with its panel moved to the top.
# Restarts: KWin replaced, then plasmashell quit and started again.
needs=(kwin_x11 plasmashell qdbus Xvfb)
session=x11 display=xvfb namespaces=shared screenshots=import input=xdotool
restarts=(kwin plasmashell)

desktop_start() {
    export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
    KWIN_COMPOSE=O2 kwin_x11 --replace >"$work/desktop.log" 2>&1 &
    pids+=($!)
    wait_for 30 xprop -root _NET_SUPPORTING_WM_CHECK
    plasmashell >>"$work/desktop.log" 2>&1 &
    pids+=($!)
    wait_for 60 qdbus org.kde.plasmashell /PlasmaShell
    sleep 2
    qdbus org.kde.plasmashell /PlasmaShell evaluateScript 'panels().forEach(p=>p.location="top")' >/dev/null
}

restart_kwin() {
    KWIN_COMPOSE=O2 kwin_x11 --replace >>"$work/desktop.log" 2>&1 &
    pids+=($!)
    desktop_back() { new_wm "$old_wm"; }
}
restart_plasmashell() {
    qdbus org.kde.plasmashell /MainApplication quit >/dev/null
    wait_for 30 no_panel || true
    plasmashell >>"$work/desktop.log" 2>&1 &
    pids+=($!)
    desktop_back() { work_top; }
}
