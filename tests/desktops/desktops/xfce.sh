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

desktop_steps() { xfce_media_keys; }

# --- Xfce's media keys: its PulseAudio plugin, "Use Velmora", Quit ---------------------------------
# The default panel's PulseAudio plugin holds the volume keys and posts a notification on every
# change (its Notify calls are heard on the bus): one display, the plugin's, until "Use Velmora"
# switches both off; then one display, Velmora's. Quit lends the keys back to the plugin; the next
# start takes them again; switching "Volume & brightness" off gives every value back.
xfce_media_keys() {
    local plugin win row X Y WIDTH HEIGHT SCREEN before notes
    dbus-monitor --session "interface='org.freedesktop.Notifications',member='Notify'" >"$work/notify.log" 2>&1 &
    pids+=($!)
    /usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd >"$work/notifyd.log" 2>&1 &
    pids+=($!)
    plugin=$(xfconf-query -c xfce4-panel -lv | awk '$2 == "pulseaudio" && $1 ~ /^\/plugins\/plugin-[0-9]+$/ { print $1; exit }')
    [[ -n $plugin ]] || { fail "the default panel has the PulseAudio plugin"; return; }
    plugin_keys() { xfconf-query -c xfce4-panel -p "$plugin/enable-keyboard-shortcuts" 2>/dev/null || echo unset; }
    notifications() { grep -c 'member=Notify' "$work/notify.log" || true; }
    notified() { (($(notifications) > notes)); }
    # Velmora's steps land on sixteenths (4096); the plugin's (6 %) from 40 % do not.
    plugin_stepped() { (($(volume) != before && $(volume) % 4096 != 0)); }
    pactl set-sink-volume @DEFAULT_SINK@ 40%
    sleep 1

    before=$(volume) notes=$(notifications)
    # The plugin takes its keys once it has met the sound server: press until it steps.
    press_until plugin_stepped 30 && pass "the plugin steps the volume while it holds the keys" ||
        { fail "the plugin steps the volume while it holds the keys ($before -> $(volume))"; return; }
    check "the plugin's notification shows" 5 notified
    hud_away_then_use_velmora "Xfce" || return
    check "\"Use Velmora\" switches the plugin's keys off" 10 eval '[[ $(plugin_keys) == false ]]'
    notes=$(notifications)
    press_until hud_shown 15 && pass "the volume key shows Velmora's HUD" || fail "the volume key shows Velmora's HUD"
    keep xfce-velmora-hud
    (($(volume) % 4096 == 0)) && pass "Velmora stepped the volume" || fail "Velmora stepped the volume ($(volume))"
    sleep 2
    notified && fail "the plugin's notification stays away" || pass "the plugin's notification stays away"

    # Quit: the keys go back to the plugin and keep working; the next start takes them again.
    kill -TERM "$velmora_pid"
    wait "$velmora_pid" 2>/dev/null || true
    check "Quit lends the keys back to the plugin" 10 eval '[[ $(plugin_keys) == true ]]'
    before=$(volume) notes=$(notifications)
    press_until plugin_stepped 20 && pass "after Quit the key still steps the volume" ||
        fail "after Quit the key still steps the volume"
    check "after Quit the plugin shows the level" 5 notified
    velmora_again || { fail "Velmora starts again"; return; }
    check "the next start takes the keys again" 15 eval '[[ $(plugin_keys) == false ]]'

    # Giving back: "Volume & brightness", the switch in the row above.
    open_settings || { fail "the settings window opens again"; return; }
    xdotool mousemove $((X + WIDTH - 60)) $((row - 32)) click 1
    check "switching \"Volume & brightness\" off gives the plugin its keys back" 10 eval '[[ $(plugin_keys) == true ]]'
}
