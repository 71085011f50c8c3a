#!/usr/bin/env bash
# Starts or stops one private test service under DIR and records how to reach it in DIR/NAME.env.
#   service.sh start|stop xvfb|xvfb_noreset|dbus|pulse DIR
# Each service listens on its own address (a free display number, sockets under DIR), so parallel
# runs in different build trees never meet.
set -euo pipefail
action=$1 name=$2 dir=$3
mkdir -p "$dir/$name"
state="$dir/$name"
env_file="$dir/$name.env"

wait_for() { # wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

# Gone, or a zombie that nobody has reaped yet (our starter exited, so init is its parent).
alive() { [[ -r /proc/$1/stat ]] && [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) != Z ]]; }

stop() {
    if [[ -f $state/pid ]]; then
        local pid; pid=$(cat "$state/pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do alive "$pid" || break; sleep 0.05; done
        kill -9 "$pid" 2>/dev/null || true
        rm -f "$state/pid"
    fi
    rm -f "$env_file"
}

start_xvfb() {
    rm -f "$state/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp ${XVFB_OPTIONS:-} 3>"$state/display" >"$state/log" 2>&1 &
    echo $! >"$state/pid"
    wait_for 10 test -s "$state/display" || { echo "Xvfb did not start" >&2; cat "$state/log" >&2; exit 1; }
    echo "export DISPLAY=:$(cat "$state/display")" >"$env_file"
}

# The same server that keeps its state when its last client leaves: monitors made with
# `xrandr --setmonitor` survive between the tests that use them.
start_xvfb_noreset() { XVFB_OPTIONS=-noreset start_xvfb; }

start_dbus() {
    rm -f "$state/bus"
    dbus-daemon --session --address="unix:path=$state/bus" --nofork --nopidfile \
        --print-address=1 >"$state/address" 2>"$state/log" &
    echo $! >"$state/pid"
    wait_for 10 test -s "$state/address" || { echo "dbus-daemon did not start" >&2; cat "$state/log" >&2; exit 1; }
    echo "export DBUS_SESSION_BUS_ADDRESS=unix:path=$state/bus" >"$env_file"
}

start_pulse() {
    mkdir -p "$state/home" "$state/rt" "$state/state"
    chmod 700 "$state/rt"
    HOME="$state/home" XDG_RUNTIME_DIR="$state/rt" PULSE_RUNTIME_PATH="$state/rt" PULSE_STATE_PATH="$state/state" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target="file:$state/log" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$state/native" \
        -L "module-null-sink sink_name=nullsink" -L module-always-sink >/dev/null 2>&1 &
    echo $! >"$state/pid"
    export PULSE_SERVER="unix:$state/native"
    wait_for 10 pactl info || { echo "pulseaudio did not start" >&2; cat "$state/log" >&2; exit 1; }
    pactl set-default-sink nullsink
    echo "export PULSE_SERVER=unix:$state/native" >"$env_file"
}

case $action in
start) stop; "start_$name" ;;
stop) stop ;;
*) echo "usage: service.sh start|stop xvfb|xvfb_noreset|dbus|pulse DIR" >&2; exit 2 ;;
esac
