# Shared by the whole-program figures (bench/whole/figures on X11, figures-sway on sway): waiting,
# medians, and the CPU, wake-ups and resident memory of Velmora and its helpers over a window.
# The caller sets velmora (the program's pid), window (seconds), work (a folder) and children
# (an array of helper pids seen, for clean-up).

wait_for() { # wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.02
    done
}

ms_between() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f", (b - a) * 1000}'; }
median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
range() { sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {print lo "–" hi}'; }

# One line per thread of the given processes: "TID CPU_NS SWITCHES". The time on a CPU comes from
# schedstat (nanoseconds, where utime/stime only sample at the tick); voluntary plus involuntary
# context switches count every time a sleeping thread woke.
threads_of() {
    local pid task ns
    for pid; do
        for task in /proc/"$pid"/task/*; do
            { read -r ns _ <"$task/schedstat" &&
                awk -v tid="${task##*/}" -v ns="$ns" '/ctxt_switches:/ {s += $2} END {print tid, ns, s}' \
                    "$task/status"; } 2>/dev/null || true
        done
    done
}
resident_kib() { # summed over the given processes
    local pid
    for pid; do awk '/^VmRSS:/ {print $2}' /proc/"$pid"/status 2>/dev/null || true; done | awk '{s += $1} END {print s + 0}'
}
descendants() {
    local child
    for child in $(pgrep -P "$1"); do echo "$child"; descendants "$child"; done
}

# measure STATE: fills spans[STATE] (seconds) and cpu, wakeups, rss[STATE] for Velmora itself and
# helper_cpu/helper_wakeups/helper_rss for the processes it started (the now-playing adapter).
declare -A spans cpu wakeups rss helper_cpu helper_wakeups helper_rss
measure() {
    local state=$1 start end peak=0 helper_peak=0 kib
    mapfile -t helpers < <(descendants "$velmora")
    children+=("${helpers[@]}")
    threads_of "$velmora" >"$work/before"
    threads_of "${helpers[@]}" >"$work/helpers-before"
    start=$EPOCHREALTIME
    # Memory is read once a second (reading /proc does not wake the program); the peak counts.
    for _ in $(seq "$window"); do
        sleep 1
        kib=$(resident_kib "$velmora")
        if ((kib > peak)); then peak=$kib; fi
        kib=$(resident_kib "${helpers[@]}")
        if ((kib > helper_peak)); then helper_peak=$kib; fi
    done
    threads_of "$velmora" >"$work/after"
    threads_of "${helpers[@]}" >"$work/helpers-after"
    end=$EPOCHREALTIME
    kill -0 "$velmora" 2>/dev/null || { echo "Velmora ended during the '$state' window" >&2; exit 1; }
    # Growth over the threads alive at the end; a thread born in the window counts whole.
    # shellcheck disable=SC2016
    local growth='FILENAME == ARGV[1] {ns[$1] = $2; sw[$1] = $3; next} {c += $2 - ns[$1]; s += $3 - sw[$1]}
        END {printf "%.3f %.2f\n", c / 1e9 / span * 100, s / span}'
    local span; span=$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')
    spans[$state]=$span
    read -r "cpu[$state]" "wakeups[$state]" < <(awk -v span="$span" "$growth" "$work/before" "$work/after")
    read -r "helper_cpu[$state]" "helper_wakeups[$state]" \
        < <(awk -v span="$span" "$growth" "$work/helpers-before" "$work/helpers-after")
    rss[$state]=$(awk -v k="$peak" 'BEGIN {printf "%.1f", k * 1024 / 1e6}')
    helper_rss[$state]=$(awk -v k="$helper_peak" 'BEGIN {printf "%.1f", k * 1024 / 1e6}')
}

