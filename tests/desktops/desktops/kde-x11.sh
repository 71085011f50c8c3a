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

desktop_steps() { kde_media_keys; }

# --- Plasma's media keys: its volume applet, "Use Velmora", Quit -----------------------------------
# Plasma's volume applet holds the volume keys through kglobalaccel and shows Plasma's display (a
# light box low in the middle with a blue level bar); Velmora shows nothing of its own then. "Use
# Velmora" empties the applet's volume shortcuts, leaving Meta+Mute (the microphone) to Plasma, and
# Velmora grabs the keys: one display, Velmora's. Quit lends them back; the next start takes them
# again; switching "Volume & brightness" off gives every shortcut back.
kde_media_keys() {
    local win row X Y WIDTH HEIGHT SCREEN
    applet_keys() {
        gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
            --method org.kde.KGlobalAccel.shortcut "['kmix','$1','Audio Volume','$1']" 2>/dev/null
    }
    applet_holds() { [[ $(applet_keys increase_volume) == "([1"* ]]; }
    plasma_osd() { more_than "$(share 170x5+866+732 'rgb(110,190,238)')" 0.3; }
    wait_for 60 applet_holds || { fail "Plasma's volume applet holds the volume keys"; return; }
    pactl set-sink-volume @DEFAULT_SINK@ 40%

    press_until plasma_osd 30 && pass "Plasma's display shows while Plasma holds the keys" ||
        { fail "Plasma's display shows while Plasma holds the keys"; return; }
    hud_away_then_use_velmora "KDE Plasma" || return
    check "\"Use Velmora\" empties the applet's volume shortcuts" 10 eval '! applet_holds'
    # Meta+Mute: Qt's Meta (0x10000000) plus its mute key (0x01000071).
    [[ $(applet_keys mic_mute) == *285212785* ]] && pass "Meta+Mute stays Plasma's" ||
        fail "Meta+Mute stays Plasma's ($(applet_keys mic_mute))"
    sleep 3 # Plasma's display fades
    press_until hud_shown 15 && pass "the volume key shows Velmora's HUD" || fail "the volume key shows Velmora's HUD"
    keep kde-velmora-hud
    if seen_within plasma_osd 4; then fail "Plasma's display stays away"; keep kde-unwanted-osd
    else pass "Plasma's display stays away"; fi

    # Quit: the keys go back to the applet and keep working; the next start takes them again.
    kill -TERM "$velmora_pid"
    wait "$velmora_pid" 2>/dev/null || true
    check "Quit lends the keys back to Plasma" 10 applet_holds
    sleep 2 # past Velmora's HUD
    press_until plasma_osd 20 && pass "after Quit the key still works, with Plasma's display" ||
        fail "after Quit the key still works, with Plasma's display"
    velmora_again || { fail "Velmora starts again"; return; }
    check "the next start takes the keys again" 15 eval '! applet_holds'

    open_settings || { fail "the settings window opens again"; return; }
    xdotool mousemove $((X + WIDTH - 60)) $((row - 32)) click 1
    check "switching \"Volume & brightness\" off gives Plasma its shortcuts back" 10 applet_holds
}
