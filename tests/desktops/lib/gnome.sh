# GNOME Shell's own steps, on X11 and on Wayland: its overview, input and screenshots through its
# D-Bus APIs, its media-key daemon. Sourced by desktop-scene with lib/scene.sh.

# --- The overview -------------------------------------------------------------------------------
overview_active() {
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive | grep -q true
}
overview_left() { ! overview_active || { key Escape; false; }; }
# GNOME starts in its overview, which covers everything: leave it as a user would, once it shows
# (the shell opens it a moment after it has started).
gnome_leave_overview() {
    wait_for 20 overview_active || true
    wait_for 30 overview_left || fail "GNOME's overview closes"
}

# --- Input and screenshots through the shell (screenshots=gnome-shell, input=mutter-remote-desktop)
# A helper that holds a remote desktop session of mutter's, one command a line.
# It says "ready" once its session has started. Bash forgets a coprocess's pipes once it has
# ended, so they are kept here, and a helper that is gone stops the scene with its log.
gnome_shell_helper_start() {
    local answer=""
    wait_for 30 gdbus introspect --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot ||
        stop "the shell's Screenshot interface never showed" "$work/desktop.log"
    coproc gnome_input { exec /usr/bin/python3 "$scene_dir/lib/gnome-input.py" 1080 2>"$work/gnome-input.log"; }
    helper_pid=$gnome_input_PID helper_out=${gnome_input[0]} helper_in=${gnome_input[1]}
    pids+=("$helper_pid")
    read -r -t 30 answer <&"$helper_out" || true
    [[ $answer == ready ]] || stop "the input helper (lib/gnome-input.py) did not start: ${answer:-no answer}" "$work/gnome-input.log"
}
gnome_shell_helper() {
    local answer
    kill -0 "$helper_pid" 2>/dev/null || stop "the input helper (lib/gnome-input.py) has ended" "$work/gnome-input.log"
    echo "$*" >&"$helper_in"
    read -r -t 30 answer <&"$helper_out" || { echo "desktop-scene: no answer to $1" >&2; return 1; }
    [[ $answer == ok ]] || { echo "desktop-scene: $1: $answer" >&2; return 1; }
}
shot_gnome_shell() { gnome_shell_helper shot "$work/screen.png"; }
# Until XWayland sees the pointer there (every place the scene points at is over an X window): it
# learns where the pointer is only from the shell, a moment later.
pointer_at() { [[ $(xdotool getmouselocation) == "x:$1 y:$2 "* ]]; }
pointer_mutter_remote_desktop() {
    local _
    for _ in 1 2 3 4 5; do
        gnome_shell_helper move "$1" "$2" && wait_for 2 pointer_at "$1" "$2" && return 0
    done
    return 1
}
click_mutter_remote_desktop() { gnome_shell_helper button "$([[ $1 == 3 ]] && echo right || echo left)"; }
key_mutter_remote_desktop() { gnome_shell_helper key "$(case $1 in Escape) echo 0xff1b ;; *) echo "$1" ;; esac)"; }

# --- GNOME's media keys: "Use Velmora" and back -------------------------------------------------
# With GNOME's own key daemon running, the volume key shows GNOME's level display; after "Use
# Velmora" in the settings it shows Velmora's HUD and GNOME's stays away; after "Volume &
# brightness" is switched off, GNOME's is back.
gnome_media_keys() {
    command -v gsettings >/dev/null || { fail "GNOME's media keys: gsettings is not installed"; return; }
    local keys=org.gnome.settings-daemon.plugins.media-keys win row X Y WIDTH HEIGHT SCREEN
    /usr/libexec/gsd-media-keys >"$work/gsd.log" 2>&1 &
    pids+=($!)
    # A user's own binding beside GNOME's defaults.
    gsettings set "$keys" volume-up "['<Super>F12']"
    pactl set-sink-volume @DEFAULT_SINK@ 40%
    # GNOME's display: a grey box at the bottom centre (share's default fuzz takes the desktop's
    # blue for GNOME's grey).
    osd_shown() { more_than "$(share 240x50+840+965 'rgb(35,35,35)' 8%)" 0.5; }
    if press_until osd_shown 30; then pass "GNOME's level display shows while GNOME holds the keys"; else
        fail "GNOME's level display shows while GNOME holds the keys"; tail -n 5 "$work/gsd.log" >&2; return; fi
    keep gnome-osd
    sleep 2 # GNOME's display fades

    open_settings || { fail "the settings window opens"; return; }
    keep gnome-settings
    find_keys_row || { fail "the settings show \"Media keys in use by GNOME\""; return; }
    xdotool mousemove $((X + WIDTH - 80)) "$row" click 1
    taken() { gsettings get "$keys" custom-keybindings | grep -q velmora; }
    check "\"Use Velmora\" moves GNOME's keys to Velmora" 10 taken
    sleep 3 # GNOME's daemon lets its own keys go and grabs the new shortcuts
    local before after seen_osd=false
    before=$(volume)
    press_until hud_shown 15 && pass "the volume key shows Velmora's HUD" ||
        fail "the volume key shows Velmora's HUD"
    keep gnome-velmora-hud
    for _ in 1 2 3 4 5 6; do shot; if osd_shown; then seen_osd=true; keep gnome-unwanted-osd; fi; done
    after=$(volume)
    # Velmora's steps land on sixteenths; GNOME's would not.
    if ! $seen_osd && ((after > before && after % 4096 == 0)); then
        pass "GNOME's level display stays away, the level moved by Velmora's steps"
    else
        fail "GNOME's level display stays away (shown: $seen_osd, volume $before -> $after)"
    fi

    # Shift takes GNOME's precise steps, Alt its quiet ones: now Velmora's quarter and plain steps.
    sleep 2 # past Velmora's HUD
    before=$(volume)
    xdotool key shift+XF86AudioRaiseVolume
    check "Shift+volume up takes Velmora's quarter step" 10 eval '(($(volume) == before + 1024))'
    before=$(volume)
    xdotool key alt+XF86AudioRaiseVolume
    # From a quarter step off the grid, a plain step snaps to the sixteenths first.
    check "Alt+volume up takes Velmora's step" 10 \
        eval 'echo "volume $before -> $(volume)" >&2; (($(volume) > before && $(volume) % 4096 == 0))'

    before=$(volume)
    xdotool key super+F12
    check "the user's own Super+F12 takes Velmora's step" 10 \
        eval 'echo "volume $before -> $(volume)" >&2; (($(volume) > before && $(volume) % 4096 == 0))'

    # Killed: the key runs Velmora's command, which makes the step itself and asks the shell to show
    # the level (GNOME 43 keeps its OSD to its own daemon: a notification, heard on the bus; GNOME
    # starts its notification service on that call).
    dbus-monitor --session "interface='org.freedesktop.Notifications',member='Notify'" >"$work/notify.log" 2>&1 &
    pids+=($!)
    kill -9 "$velmora_pid"
    wait "$velmora_pid" 2>/dev/null || true
    sleep 2 # past Velmora's HUD
    before=$(volume)
    xdotool key XF86AudioRaiseVolume
    check "with Velmora killed the key still takes Velmora's step" 10 eval '(($(volume) == before + 4096))'
    check "with Velmora killed the level still shows" 10 grep -q '"Volume"' "$work/notify.log"
    grep -q '"Volume"' "$work/notify.log" || { tail -n 8 "$work/gsd.log" "$work/notify.log" | sed 's/^/    /' >&2; }
    shot
    keep gnome-killed
    velmora_again || { fail "Velmora starts again"; return; }
    open_settings || { fail "the settings window opens again"; return; } # where it was: the switch too

    # Giving back: "Volume & brightness", the switch in the row above.
    xdotool mousemove $((X + WIDTH - 60)) $((row - 32)) click 1
    given_back() {
        ! taken && gsettings get "$keys" volume-up-static | grep -q XF86AudioRaiseVolume &&
            [[ $(gsettings get "$keys" volume-up) == "['<Super>F12']" ]]
    }
    check "switching \"Volume & brightness\" off gives GNOME its keys back" 10 given_back
    sleep 2 # past Velmora's HUD
    press_until osd_shown 20 && pass "GNOME's level display is back" || fail "GNOME's level display is back"
    keep gnome-osd-back
}
