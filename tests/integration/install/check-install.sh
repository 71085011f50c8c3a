#!/usr/bin/env bash
# Installs the current build into a fresh prefix (its path has a space, as a user's may) and checks
# what a desktop finds there: the program and its resources, the icons, valid AppStream metainfo and
# a valid desktop entry that starts the installed program.
#   check-install.sh        (VELMORA_BUILD_DIR names the build tree)
set -euo pipefail
app_id=org.velmora.Velmora
work=$(mktemp -d)
prefix="$work/my apps"

# Processes running a program of the install tree: Velmora and its MPRIS bridge.
installed_pids() {
    find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$prefix/*" 2>/dev/null | cut -d/ -f3
}
cleanup() {
    local pid
    for pid in $(installed_pids); do kill -9 "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
wait_until() { # wait_until SECONDS COMMAND...
    local deadline=$((SECONDS + $1)); shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

cmake --install "$VELMORA_BUILD_DIR" --prefix "$prefix" >/dev/null

# The application module is loaded, not run: a shared library, not a program.
[[ -f $prefix/lib/velmora/velmora-application.so && -r $prefix/lib/velmora/velmora-application.so ]] ||
    fail "lib/velmora/velmora-application.so is not installed"
for program in bin/velmora lib/velmora/MediaRemoteAdapter.framework/mpris-bridge; do
    [[ -f $prefix/$program && -x $prefix/$program ]] || fail "$program is not installed as a program"
done
for file in share/velmora/mediaremote-adapter.pl share/velmora/$app_id.svg \
    share/icons/hicolor/scalable/apps/$app_id.svg share/icons/hicolor/128x128/apps/$app_id.png; do
    [[ -s $prefix/$file ]] || fail "$file is missing"
done
# Width and height are the first two big-endian words of the PNG's header chunk.
read -ra size <<<"$(od -An -tu4 --endian=big -j16 -N8 "$prefix/share/icons/hicolor/128x128/apps/$app_id.png")"
[[ ${size[*]} == "128 128" ]] || fail "the bitmap icon is ${size[0]}x${size[1]}, not 128x128"

# Velmora has no homepage yet: AppStream 1.0 (Debian 13) warns of that, 0.16 (Debian 12) has no such check.
validate=(appstreamcli validate --no-net)
[[ $(appstreamcli --version) == *"version: 0."* ]] || validate+=(--override=url-homepage-missing=info)
metainfo_errors=$("${validate[@]}" "$prefix/share/metainfo/$app_id.metainfo.xml" 2>&1) ||
    fail "metainfo is not valid: $metainfo_errors"
entry="$prefix/share/applications/$app_id.desktop"
desktop_errors=$(desktop-file-validate "$entry" 2>&1) || fail "desktop entry is not valid: $desktop_errors"
[[ -z $desktop_errors ]] || fail "desktop entry: $desktop_errors"
grep -qx "Icon=$app_id" "$entry" || fail "desktop entry names another icon"

# Started from its desktop entry, as a launcher starts it: the installed program comes up, and on
# SIGTERM it ends together with its adapter.
mkdir -p "$work/config/velmora"
printf '[General]\nhasLaunchedBefore=true\n' >"$work/config/velmora/velmora.conf"
XDG_CONFIG_HOME="$work/config" QT_LOGGING_RULES="app.debug=true" gio launch "$entry" 2>"$work/velmora.log" ||
    fail "cannot launch the desktop entry: $(cat "$work/velmora.log")"
launched() { grep -q launched "$work/velmora.log"; }
wait_until 30 launched || fail "Velmora did not start from its desktop entry: $(cat "$work/velmora.log")"
velmora=
for pid in $(installed_pids); do
    [[ $(readlink "/proc/$pid/exe") == "$prefix/bin/velmora" ]] && velmora=$pid
done
[[ -n $velmora ]] || fail "the process started is not the installed program"
kill -TERM "$velmora"
none_left() { [[ -z $(installed_pids) ]]; }
wait_until 15 none_left || fail "processes of the install tree left after SIGTERM: $(installed_pids)"
echo "install layout and desktop entry: ok"
