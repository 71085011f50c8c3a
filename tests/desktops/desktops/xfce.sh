# Xfce: xfwm4 compositing, xfce4-panel with its default panel (at the top). Restarts: xfwm4
# replaced, then its compositor off and on again.
needs=(xfwm4 xfce4-panel Xvfb)
session=x11 display=xvfb namespaces=shared screenshots=import input=xdotool
restarts=(xfwm4 compositor)

desktop_start() {
    export XDG_CURRENT_DESKTOP=XFCE
    mkdir -p "$work/config/xfce4/xfconf/xfce-perchannel-xml"
    cp /etc/xdg/xfce4/panel/default.xml "$work/config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"
    xfwm4 --compositor=on --replace >"$work/desktop.log" 2>&1 &
    pids+=($!)
    wait_for 20 xprop -root _NET_SUPPORTING_WM_CHECK
    xfce4-panel >>"$work/desktop.log" 2>&1 &
    pids+=($!)
}

restart_xfwm4() {
    xfwm4 --compositor=on --replace >>"$work/desktop.log" 2>&1 &
    pids+=($!)
    desktop_back() { new_wm "$old_wm"; }
}
restart_compositor() { # without a compositing manager Velmora cuts its panel to the notch's outline
    xfconf-query -c xfwm4 -p /general/use_compositing -s false
    wait_for 20 panel_shaped || fail "the panel is cut to the notch without a compositing manager"
    xfconf-query -c xfwm4 -p /general/use_compositing -s true
    desktop_back() { ! panel_shaped; }
}
