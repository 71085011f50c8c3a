# The steps every desktop scene takes, sourced by desktop-scene. What differs between desktops
# is in desktops/NAME.sh, which sets:
#   needs=(PROGRAM...)         what the desktop needs besides the scene's own tools
#   session=x11|wayland        the session type Velmora sees; on x11 it is told to use xcb, on
#                              wayland it picks its platform itself, as it would at login
#   display=xvfb|own           xvfb: the scene starts an Xvfb for it; own: desktop_start exports
#                              DISPLAY (and XAUTHORITY) of the desktop's own X server
#   namespaces=shared|private  private: mount and network namespaces of the scene's own, with a
#                              /tmp of its own (needs root)
#   screenshots=import|gnome-shell      input=xdotool|mutter-remote-desktop
#   restarts=(WHAT...)         the parts of the desktop restarted after the first checks, each
#                              by restart_WHAT, which also defines desktop_back: true once the
#                              desktop is back
#   desktop_start              starts the desktop, with its panel at the top of the screen
# and may replace what these do by default:
#   desktop_settle             once the first window shows: nothing (GNOME leaves its overview)
#   windows_in_front           true (GNOME: false, after a step out of its overview)
#   close_menu                 a step towards closing Velmora's context menu: Escape
#   desktop_steps              the desktop's own checks, after the common ones: none
needs=() restarts=()
desktop_settle() { :; }
windows_in_front() { :; }
close_menu() { key Escape; }
desktop_steps() { :; }

# --- Options, the program, the namespaces -------------------------------------------------------
known_desktops() { local f; for f in "$scene_dir"/desktops/*.sh; do f=${f##*/}; echo "${f%.sh}"; done; }
scene_options() {
    desktop=${1:-${VELMORA_DESKTOP:-}}
    [[ -n $desktop ]] || {
        echo "usage: desktop-scene $(known_desktops | paste -sd '|' | sed 's/|/ | /g') [--keep DIR] [--measure]" >&2
        exit 2
    }
    keep_dir="" measure=false
    [[ $# -eq 0 ]] || shift
    while (($#)); do
        case $1 in
        --keep) keep_dir=${2:?--keep DIR}; shift 2 ;;
        --measure) measure=true; shift ;;
        *) echo "desktop-scene: unknown option $1" >&2; exit 2 ;;
        esac
    done
    [[ $desktop =~ ^[a-z0-9-]+$ && -f $scene_dir/desktops/$desktop.sh ]] ||
        { echo "desktop-scene: unknown desktop $desktop (known: $(known_desktops | paste -sd ' '))" >&2; exit 2; }
}

scene_prepare() {
    local here program
    here=$(cd "$scene_dir/../.." && pwd)
    velmora=${VELMORA:-$here/build/asan/stage/bin/velmora}
    [[ -x $velmora ]] || { echo "desktop-scene: no program at $velmora" >&2; exit 2; }
    velmora=$(cd "$(dirname "$velmora")" && pwd)/${velmora##*/}
    for program in "${needs[@]}" xdotool xev xprop mpv sox pulseaudio dbus-daemon; do
        command -v "$program" >/dev/null || { echo "desktop-scene: $program is not installed" >&2; exit 2; }
    done
    [[ -z $keep_dir ]] || { mkdir -p "$keep_dir" && keep_dir=$(cd "$keep_dir" && pwd); }
    if [[ $namespaces == private && ${VELMORA_SCENE_NAMESPACE:-} != 1 ]]; then
        [[ $(realpath "${keep_dir:-/}") != /tmp ]] ||
            { echo "desktop-scene: --keep /tmp: $desktop has a /tmp of its own; name a folder in /tmp" >&2; exit 2; }
        VELMORA_SCENE_NAMESPACE=1 VELMORA=$velmora exec unshare --mount --net --propagation private \
            "$scene_dir/desktop-scene" "$desktop" ${keep_dir:+--keep "$keep_dir"} $($measure && echo --measure)
    fi
    # From here on, a scene that stops says where and why, even from inside a polled command.
    exec {scene_stderr}>&2
    trap 'scene_error=${BASH_SOURCE[0]}:$LINENO' ERR
    trap scene_exit EXIT
    if [[ $namespaces == private ]]; then
        private_tmp "$scene_dir" "$velmora" ${keep_dir:+"$keep_dir"}
        ip link set lo up 2>/dev/null || true
    fi
}

# The namespace's /tmp is a tmpfs of its own, for the desktop's display locks and sockets. What
# the scene needs from the real /tmp (a checkout, a build, --keep's folder) is bound back in at the
# same place, from the real /tmp held open across the mount.
private_tmp() {
    local old arg path top tops=()
    for arg; do
        for path in "$arg" "$(realpath -m "$arg")"; do
            [[ $path == /tmp/?* ]] || continue
            top=${path#/tmp/}
            tops+=("${top%%/*}")
        done
    done
    exec {old}</tmp
    mount -t tmpfs -o mode=1777 tmpfs /tmp
    mkdir -m 1777 /tmp/.X11-unix # mutter wants it world-writable and sticky
    mapfile -t tops < <(printf '%s\n' "${tops[@]}" | sort -u)
    for top in "${tops[@]}"; do
        [[ -n $top && $top != .X11-unix ]] || continue
        if [[ -d /proc/$$/fd/$old/$top ]]; then mkdir "/tmp/$top"; else touch "/tmp/$top"; fi
        # Canonicalised, the source would be named by the new /tmp.
        mount --no-canonicalize --bind "/proc/$$/fd/$old/$top" "/tmp/$top"
    done
    exec {old}<&-
}

# The processes of this scene's own network namespace but the script: what the shell and the
# buses started there (XWayland, its helpers) lives nowhere else.
namespace_pids() {
    local own p
    own=$(readlink /proc/$$/ns/net)
    for p in /proc/[0-9]*; do
        [[ ${p#/proc/} != "$$" && $(readlink "$p/ns/net" 2>/dev/null) == "$own" ]] && echo "${p#/proc/}"
    done
    return 0
}

# --- Checks -------------------------------------------------------------------------------------
pids=() work="" scene_step="the start" scene_error="" scene_stopped=false scene_poll_log=/dev/null scene_polling=0
step() { scene_step=$*; }
stop() { # stop MESSAGE [LOG]: the scene cannot go on; says why, with the end of LOG
    { echo "desktop-scene: $1"; [[ -z ${2:-} ]] || tail -n 30 "$2"; } >&"${scene_stderr:-2}"
    scene_stopped=true
    exit 1
}
scene_exit() {
    local status=$? at=""
    if ((status)) && ! $scene_stopped; then
        # The command that failed, as its line reads (a function's failure shows where it was called).
        [[ -z $scene_error ]] ||
            at=" at ${scene_error#"$scene_dir"/}: $(sed -n "${scene_error##*:}{s/^ *//;p}" "${scene_error%:*}")"
        {
            echo "desktop-scene $desktop: stopped in \"$scene_step\"$at (exit status $status)"
            [[ ! -s $scene_poll_log ]] || { echo "--- the last polled command said"; tail -n 5 "$scene_poll_log"; }
        } >&"$scene_stderr"
    fi
    cleanup
}
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    sleep 0.3
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -KILL "${pids[i]}" 2>/dev/null || true; done
    [[ $namespaces != private ]] || kill -KILL $(namespace_pids) 2>/dev/null || true
    wait 2>/dev/null || true
    [[ -z $work ]] || rm -rf "$work"
}
failures=0
pass() { echo "ok: $* ($((SECONDS - started)) s)"; }
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); [[ -z $keep_dir ]] || cp "$work/screen.png" "$keep_dir/failed-$failures.png" 2>/dev/null || true; }
# What a polled command says on stderr goes to the poll log (kept from the outermost poll's start):
# a failed check shows its end, and so does the report of a scene that stops.
wait_for() { # wait_for SECONDS COMMAND...: 0 as soon as COMMAND succeeds, 1 once SECONDS have passed
    local deadline=$((SECONDS + $1)); shift
    ((scene_polling)) || : >"$scene_poll_log"
    local scene_polling=1
    until "$@" >/dev/null 2>>"$scene_poll_log"; do ((SECONDS < deadline)) || return 1; sleep 0.2; done
}
check() { # check DESCRIPTION SECONDS COMMAND...: passes as soon as COMMAND succeeds
    local what=$1 outer=$scene_step
    step "$what"
    if wait_for "${@:2}"; then pass "$what"; else fail "$what"; tail -n 3 "$scene_poll_log" | sed 's/^/    /' >&2; fi
    step "$outer"
}

# --- A private session: X server, buses, sound, home ---------------------------------------------
scene_session() {
    local bus
    export ASAN_OPTIONS=detect_leaks=0
    unset WAYLAND_DISPLAY XAUTHORITY
    if [[ $session == wayland ]]; then unset QT_QPA_PLATFORM; else export QT_QPA_PLATFORM=xcb; fi
    step "the private session starts (X server, buses, sound)"
    work=$(mktemp -d)
    scene_poll_log=$work/poll.log
    started=$SECONDS
    if [[ $display == xvfb ]]; then
        Xvfb -displayfd 3 -screen 0 1920x1080x24 +extension GLX -nolisten tcp -noreset 3>"$work/display" \
            2>"$work/xvfb.log" &
        pids+=($!)
        wait_for 20 test -s "$work/display"
        export DISPLAY=":$(cat "$work/display")"
    fi
    # Before the buses: the services they start (dconf, for GNOME) must keep to this home too.
    mkdir -m 700 "$work/runtime" "$work/pulse"
    mkdir -p "$work/home" "$work/config/velmora"
    export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
    for bus in session system; do
        dbus-daemon --session --address="unix:path=$work/$bus-bus" --nofork --nopidfile --print-address=1 \
            >"$work/$bus.address" 2>/dev/null &
        pids+=($!)
        wait_for 10 test -s "$work/$bus.address"
    done
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/session-bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system-bus"
    export PIPEWIRE_RUNTIME_DIR="$work/no-pipewire" XDG_SESSION_TYPE=$session
    PULSE_RUNTIME_PATH="$work/pulse" PULSE_STATE_PATH="$work/pulse" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target="file:$work/pulse.log" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
        -L "module-null-sink sink_name=speakers" >/dev/null 2>&1 &
    pids+=($!)
    export PULSE_SERVER="unix:$work/pulse/native"
    wait_for 10 pactl info
    printf '[General]\nhasLaunchedBefore=true\n' >"$work/config/velmora/velmora.conf"
}

# --- The desktop ------------------------------------------------------------------------------
root_cardinals() { xprop -root -notype "$1" 2>/dev/null | sed -n 's/^[^=]*= //p' | tr -d ' '; }
# The top of the work area on this single monitor, once a top panel has made it more than 0.
work_top() {
    local area
    area=$(root_cardinals _GTK_WORKAREAS_D0)
    [[ -n $area ]] || area=$(root_cardinals _NET_WORKAREA)
    IFS=, read -r _ top _ <<<"$area"
    [[ ${top:-0} -gt 0 && $top -lt 200 ]] && echo "$top"
}
scene_desktop() {
    step "$desktop starts"
    desktop_start
    wait_for 90 work_top || stop "$desktop published no top panel" "$work/desktop.log"
    top=$(work_top)
    echo "the $desktop top panel is $top px high ($((SECONDS - started)) s)"
    # The top panel's strip across the notch's width, compared with how it was before Velmora ran.
    bar="680x$top+620+0"
    mid=$((top + top / 2))
}

# --- Screenshots and input --------------------------------------------------------------------
# Each method a set of functions named after it: shot_METHOD; pointer_, click_ and key_METHOD.
shot() { "shot_${screenshots//-/_}"; }
pointer() { "pointer_${input//-/_}" "$@"; }
click() { "click_${input//-/_}" "$@"; }
key() { "key_${input//-/_}" "$@"; }
shot_import() { /usr/bin/import -window root "$work/screen.png"; }
pointer_xdotool() { xdotool mousemove "$1" "$2"; }
click_xdotool() { xdotool click "$1"; }
key_xdotool() { xdotool key "$1"; }
scene_methods() {
    step "screenshots ($screenshots) and input ($input) start"
    # Through the shell's D-Bus APIs, both go through one helper process.
    if [[ $screenshots == gnome-shell || $input == mutter-remote-desktop ]]; then gnome_shell_helper_start; fi
}

keep() { [[ -z $keep_dir ]] || cp "$work/screen.png" "$keep_dir/$desktop-$1.png"; }
# The share (0…1) of pixels in the crop WxH+X+Y of the last screenshot within FUZZ (default 25%)
# of COLOUR.
share() { /usr/bin/convert "$work/screen.png" -crop "$1" +repage -fuzz "${3:-25%}" -fill '#00ff01' -opaque "$2" \
    -fuzz 0 -fill black +opaque '#00ff01' -fill white -opaque '#00ff01' -format '%[fx:mean]' info:; }
more_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
bar_unchanged() {
    local differ
    /usr/bin/convert "$work/screen.png" -crop "$bar" +repage "$work/bar-now.png"
    differ=$(/usr/bin/compare -metric AE -fuzz 10% "$work/bar-before.png" "$work/bar-now.png" null: 2>&1 || true)
    # A clock that ticks over changes a few hundred pixels; a notch over the bar changes thousands.
    ((${differ%%.*} < 1500))
}
# Velmora's windows, visible ones only with --onlyvisible.
velmora_windows() { xdotool search "$@" --pid "$velmora_pid" 2>/dev/null; }
# The first of Velmora's visible windows whose xwininfo line "FIELD: N" passes TEST on N ($2).
velmora_window_where() {
    local w
    for w in $(velmora_windows --onlyvisible); do
        xwininfo -id "$w" 2>/dev/null | awk -v f="$1:" "\$1 == f { hit = $2 } END { exit !hit }" && { echo "$w"; return 0; }
    done
    return 1
}

# --- The volume keys, the settings' keys row --------------------------------------------------
volume() { pactl get-sink-volume @DEFAULT_SINK@ | awk '/Volume:/ { print $3; exit }'; }
# Velmora's HUD: its white level bar on the notch's right wing, black notch above and below it, in
# the column x 1080 under the top panel (the music's wings show a red waveform there, the idle notch
# nothing, and below the notch the window under it starts). The bar sits in the notch's middle,
# which depends on the panel's height.
hud_shown() {
    /usr/bin/convert "$work/screen.png" -crop "1x70+1080+$top" +repage -colorspace gray -depth 8 txt:- 2>/dev/null |
        sed -n 's/^[0-9]*,[0-9]*: (\([0-9]*\).*/\1/p' |
        awk '{ seq = seq (($1 < 30) ? "b" : ($1 > 200) ? "w" : "m") } END { exit !(seq ~ /bbbb[bm]*w+m*bbbb/) }'
}
# Presses KEY (again every 2 s, a daemon may still be starting) until WHAT shows.
press_until() { # press_until WHAT SECONDS [KEY]
    local what=$1 deadline=$((SECONDS + $2)) next=0
    while ((SECONDS < deadline)); do
        ((SECONDS < next)) || { xdotool key "${3:-XF86AudioRaiseVolume}"; next=$((SECONDS + 2)); }
        shot
        "$what" && return 0
    done
    return 1
}
# Watches for SECONDS; true as soon as WHAT shows on a shot.
seen_within() { # seen_within WHAT SECONDS
    local end=$((SECONDS + $2))
    while ((SECONDS < end)); do shot; "$1" && return 0; done
    return 1
}
# While DESKTOP's own handler holds the keys Velmora shows no HUD of its own; then "Use Velmora" in
# the settings' keys row, which names DESKTOP. Sets the caller's row, X, Y, WIDTH, HEIGHT.
hud_away_then_use_velmora() { # hud_away_then_use_velmora DESKTOP
    if seen_within hud_shown 3; then fail "Velmora's HUD stays away while $1 holds the keys"; keep two-displays
    else pass "Velmora's HUD stays away while $1 holds the keys"; fi
    open_settings || { fail "the settings window opens"; return 1; }
    keep settings
    find_keys_row || { fail "the settings show \"Media keys in use by $1\""; return 1; }
    xdotool mousemove $((X + WIDTH - 80)) "$row" click 1
}
# Velmora started again (after it quit or was killed), as the scene's Velmora from here on.
velmora_again() {
    "$velmora" >>"$work/velmora.log" 2>&1 &
    velmora_pid=$!
    pids+=("$velmora_pid")
    wait_for 20 panel_window
}
# The settings, opened as a user opens them a second time, moved to the left: sets win, X, Y,
# WIDTH, HEIGHT.
open_settings() {
    "$velmora" >>"$work/velmora.log" 2>&1 || true
    settings_window() { velmora_window_where Height '$2 > 400'; }
    wait_for 20 settings_window || return 1
    win=$(settings_window)
    xdotool windowmove "$win" 40 100
    sleep 2 # the window manager's opening animation and the move
    eval "$(xdotool getwindowgeometry --shell "$win")"
    shot
}
# The keys' warning row: its orange triangle in the icons' column (below the header and its orange
# logo). Sets row, the row's middle; its button is at the row's right.
find_keys_row() {
    local box box_h box_y
    box=$(/usr/bin/convert "$work/screen.png" -crop "40x$((HEIGHT - 120))+$((X + 20))+$((Y + 120))" +repage -fuzz 20% \
        -fill '#00ff01' -opaque 'rgb(255,158,64)' -fuzz 0 -fill black +opaque '#00ff01' -format '%@' info:)
    IFS=x+ read -r _ box_h _ box_y <<<"$box"
    [[ ${box_h:-0} -gt 4 && $box_h -lt 30 ]] || return 1
    row=$((Y + 120 + box_y + box_h / 2))
}

# --- A window under the notch, music, Velmora -------------------------------------------------
below_shown() { xwininfo -name below | grep -q IsViewable; }
scene_music_and_velmora() {
    step "a window below, music and Velmora start"
    xev -geometry 1920x800+0+0 -name below >"$work/xev.log" 2>&1 &
    pids+=($!)
    wait_for 20 below_shown
    desktop_settle
    mkdir "$work/music"
    sox -n -r 44100 -c 2 --comment "TITLE=First Song" --add-comment "ARTIST=Test Band" \
        "$work/music/1.ogg" synth 300 sine 440 vol 0.2
    /usr/bin/convert -size 300x300 xc:'#d02828' "$work/music/cover.jpg"
    mpv --no-config --script=/usr/lib/mpv-mpris/mpris.so --ao=pulse --no-video --idle=no --really-quiet \
        --no-terminal "$work/music/1.ogg" &
    pids+=($!)
    sleep 2
    shot
    /usr/bin/convert "$work/screen.png" -crop "$bar" +repage "$work/bar-before.png"
    "$velmora" >"$work/velmora.log" 2>&1 &
    velmora_pid=$!
    pids+=("$velmora_pid")
}

# --- The notch: music wings, player, clicks, client list, menu ------------------------------------
wings_below_bar() {
    shot
    more_than "$(share "120x$top+790+$top" '#d02828')" 0.02 && ! more_than "$(share "680x$top+620+0" '#d02828')" 0
}
bar_uncovered() { shot; bar_unchanged; }
player_open() { shot; more_than "$(share "400x60+760+$((top + 60))" black)" 0.6; }
player_closed() { shot; ! more_than "$(share "400x60+760+$((top + 60))" black)" 0.3; }
scene_wings_and_player() {
    step "the music wings and the player"
    check "the music wings show below the top panel" 40 wings_below_bar
    sleep 1 # past the wings' fade-in, for the screenshot
    shot
    keep music
    check "the top panel's centre is not covered" 5 bar_uncovered
    pointer 960 "$mid"
    check "hovering opens the player" 10 player_open
    keep player
    sleep 4 # longer than any silence that takes a lost pointer for gone
    check "the player stays open while the pointer rests on it" 1 player_open
    pointer 960 600
    check "leaving closes the player" 10 player_closed
}

presses() { grep -c '^ButtonPress' "$work/xev.log" || true; }
scene_click_beside() {
    local before
    step "a click beside the notch"
    before=$(presses)
    pointer 700 $((top + 60))
    click 1
    pressed() { (($(presses) > before)); }
    check "a click beside the notch reaches the window below" 5 pressed
}

listed() {
    local clients w
    clients=$(xprop -root _NET_CLIENT_LIST | tr -c '0-9a-fx\n' ' ')
    for w in $(velmora_windows); do
        grep -qiw "$(printf '0x%x' "$w")" <<<"$clients" && return 0
    done
    return 1
}
scene_client_list() {
    if listed; then fail "no Velmora window in the client list (taskbars, alt-tab)"; else pass "no Velmora window in the client list (taskbars, alt-tab)"; fi
}

menu_shown() { velmora_window_where Height '$2 < 100' >/dev/null; } # a small window beside its panels: the context menu
right_click() { menu_shown || { pointer 960 $((mid + 12)) && click 3 && sleep 1 && menu_shown; }; }
menu_closed() { ! menu_shown || { close_menu; false; }; }
scene_menu() {
    step "the menu"
    check "a right click shows the \"Settings\" menu" 10 right_click
    shot
    keep menu
    check "the menu closes" 10 menu_closed
    pointer 960 600
    check "after the menu, leaving closes the player" 10 player_closed
}

# --- The desktop restarts its shell or its compositing manager -------------------------------------
# Each restart must leave the notch above the new bar and usable. Timed from the restart's start:
# until the desktop is back (new window manager, top panel published again) and until the wings
# show below the bar again on a screenshot.
wm_check() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -oE '0x[0-9a-f]+'; }
new_wm() { local now; now=$(wm_check) && [[ $now != "$1" ]] && work_top; }
no_panel() { ! work_top; }
panel_window() { velmora_window_where Width '$2 == 680'; } # the notch panel; its X window is renewed with the compositor
panel_shaped() { local w; w=$(panel_window) && xwininfo -shape -id "$w" | grep -q 'Window shape extents'; }
ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }
wings_again() { windows_in_front && wings_below_bar; }
scene_restarts() {
    local what old_wm t0 t_back t_wings
    for what in "${restarts[@]}"; do
        step "restarting the $what"
        old_wm=$(wm_check || true)
        t0=$(date +%s%N)
        "restart_$what"
        if ! wait_for 90 desktop_back; then
            fail "the desktop came back after restarting its $what"
            continue
        fi
        t_back=$(ms_since "$t0")
        check "after restarting the $what the music wings show below the top panel" 20 wings_again
        t_wings=$(ms_since "$t0")
        echo "restart $desktop $what: desktop back after $t_back ms, notch above its bar after $t_wings ms"
        pointer 960 "$mid"
        check "after restarting the $what hovering opens the player" 10 player_open
        keep "restart-$what"
        pointer 960 600
        check "after restarting the $what leaving closes the player" 10 player_closed
    done
}

# --- Measurements (--measure) --------------------------------------------------------------------
# Wake-ups: context switches of all of Velmora's threads (its adapter is a child of its own).
# Threads that come and go between the samples are left out.
switches() {
    local t
    for t in /proc/"$velmora_pid"/task/*; do
        echo "${t##*/} $(awk '/_ctxt_switches/ { n += $2 } END { print n }' "$t/status" 2>/dev/null)"
    done | sort
}
frame_of() { # the root's child that holds window $1
    local w=$1 line
    while line=$(xwininfo -id "$w" -tree | grep 'Parent window id:') && ! grep -q 'the root window' <<<"$line"; do
        w=$(grep -oE '0x[0-9a-f]+' <<<"$line" | head -n 1)
    done
    echo "$w"
}
scene_measure() {
    local panel below frame times=() t0 n
    if ! kill -0 "$velmora_pid" 2>/dev/null; then
        echo "desktop-scene: Velmora is gone, nothing to measure" >&2
        return 0
    fi
    step "measuring"
    playerctl -p mpv pause
    sleep 8 # the music lingers 4 s after a pause, then the wings close
    switches >"$work/switches-a"
    sleep 30
    switches >"$work/switches-b"
    echo "measure $desktop: $(join "$work/switches-a" "$work/switches-b" |
        awk '{ n += $3 - $2 } END { printf "%.2f", n / 30 }') wake-ups/s at rest (30 s, notch idle)"
    # A normal window raised over the notch: how long until the notch stands above it again.
    panel=$(panel_window || true)
    below=$(xdotool search --onlyvisible --name '^below$' | head -n 1 || true)
    frame=$(frame_of "$below")
    above() { # the panel stands above the frame among the root's children (listed from the top)
        xwininfo -root -children | grep -oE '^ +0x[0-9a-f]+' | tr -d ' ' |
            awk -v p="$(printf '0x%x' "$panel")" -v f="$frame" '$1 == p { print "yes"; exit } $1 == f { print "no"; exit }' |
            grep -q yes
    }
    for _ in 1 2 3 4 5; do
        # Brought back from the taskbar, the window goes on top of the window manager's stack.
        xdotool windowminimize "$below"
        sleep 0.5
        t0=$(date +%s%N)
        xdotool windowactivate "$below" 2>/dev/null || true
        for ((n = 0; n < 300; n++)); do above && break; done
        times+=("$(ms_since "$t0")")
        sleep 0.5
    done
    echo "measure $desktop: notch back above a raised window after ${times[*]} ms (includes the polling shell's own delay)"
}

scene_end() {
    echo "desktop-scene $desktop: $((SECONDS - started)) s"
    ! $measure || scene_measure
    [[ -z $keep_dir ]] || cp "$work/velmora.log" "$keep_dir/velmora.log"
    if ((failures)); then
        echo "--- velmora.log" >&2
        tail -n 20 "$work/velmora.log" >&2
        echo "desktop-scene $desktop: $failures step(s) failed" >&2
        scene_stopped=true
        exit 1
    fi
    echo "desktop-scene $desktop: every step passed"
}
