# shellcheck shell=bash
# Debian roots for the tests of tests/distros, sourced by them (bash, as root).
#   distro_root NAME SUITE [SET...]   prints the path of a root of SUITE with the packages of the
#                                      sets of scripts/ensure-packages (none: a bare system)
#   in_root ROOT [--fresh] [--isolated] [--bind|--ro-bind DIR[:PLACE]]... -- COMMAND...
#                                      runs COMMAND in ROOT with /proc and /dev
#
# A root is made once with mmdebstrap from the archive that apt uses here and kept under
# build/distros/roots, named after what goes into it: a second run finds it in seconds, and a
# change to the package sets or to the way it is made makes a new one (the old one is removed).

distros_dir=$VELMORA_SOURCE_DIR/build/distros
roots_dir=$distros_dir/roots

log() { echo "[$(date +%T)] $*" >&2; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# The site of the archive whose release file carries LABEL, as apt here uses it.
archive_site() {
    # shellcheck disable=SC2016 # apt's own field syntax
    apt-get indextargets --format '$(SITE)' "Label: $1" 'Created-By: Packages' 2>/dev/null | head -n1
}

distro_root() {
    local name=$1 suite=$2
    shift 2
    local sets=("$@")
    local key
    key=$({
        echo "$suite ${sets[*]}"
        declare -f distro_root
        ((${#sets[@]} == 0)) || cat "$VELMORA_SOURCE_DIR/scripts/ensure-packages"
    } | sha256sum | cut -c1-12)
    local root=$roots_dir/$name-$key
    mkdir -p "$roots_dir"
    # One maker at a time; a second test that needs the same root waits for it.
    exec {lock}>"$roots_dir/$name.lock"
    flock "$lock"
    if [[ ! -f $root/.complete ]]; then
        local old
        for old in "$roots_dir/$name"-*; do
            [[ -d $old ]] && rm -rf --one-file-system "$old"
        done
        local mirror security started=$SECONDS
        mirror=$(archive_site Debian)
        security=$(archive_site Debian-Security)
        mirror=${mirror:-http://deb.debian.org/debian}
        security=${security:-http://deb.debian.org/debian-security}
        local hooks=()
        if ((${#sets[@]})); then
            # The sets are installed by the project's own script, as a user of that release runs it.
            hooks=(--customize-hook="copy-in $VELMORA_SOURCE_DIR/scripts/ensure-packages /usr/local/sbin"
                --customize-hook="chroot \"\$1\" /usr/local/sbin/ensure-packages ${sets[*]}"
                --customize-hook="rm \"\$1\"/usr/local/sbin/ensure-packages")
        fi
        log "making the $suite root $name (mmdebstrap from $mirror; its output: $roots_dir/$name.log)"
        mmdebstrap --variant=apt "${hooks[@]}" "$suite" "$root.new" \
            "deb $mirror $suite main" "deb $mirror $suite-updates main" \
            "deb $security $suite-security main" >"$roots_dir/$name.log" 2>&1 || {
            tail -n 30 "$roots_dir/$name.log" >&2
            rm -rf --one-file-system "$root.new"
            fail "mmdebstrap could not make the $suite root $name"
        }
        mv "$root.new" "$root"
        touch "$root/.complete"
        log "root $name made in $((SECONDS - started)) s ($(du -sh --one-file-system "$root" | cut -f1))"
    else
        log "root $name: cached ($root)"
    fi
    exec {lock}>&-
    echo "$root"
}

# Runs in private mount and PID namespaces: every mount, and every process the command leaves
# behind, ends with it. --fresh lays a scratch layer over the root, so the cached root never
# changes; --isolated gives it a network of its own with only loopback (its X servers and buses
# cannot meet the host's, nor other tests'); --bind and --ro-bind show a folder of the host at
# PLACE (default: the same path). /tmp and /run are always private. The environment is only
# PATH, HOME and LANG: pass any other as NAME=VALUE before the command.
in_root() {
    local root=$1 fresh=false isolated=false mounts=()
    shift
    while (($#)); do
        case $1 in
        --fresh) fresh=true ;;
        --isolated) isolated=true ;;
        --bind | --ro-bind)
            mounts+=("$1" "${2%%:*}" "${2#*:}")
            shift
            ;;
        --) shift; break ;;
        *) fail "in_root: unknown option $1" ;;
        esac
        shift
    done
    local scratch=
    if $fresh; then
        scratch=$(mktemp -d "$distros_dir/scratch.XXXXXX")
        mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
    fi
    local unshare=(unshare --mount --pid --fork --kill-child)
    $isolated && unshare+=(--net)
    local status=0
    "${unshare[@]}" bash -euo pipefail -c "$in_root_script" in_root \
        "$root" "$scratch" "$isolated" "${mounts[@]}" -- "$@" || status=$?
    [[ -z $scratch ]] || rm -rf --one-file-system "$scratch"
    return "$status"
}

# shellcheck disable=SC2016 # expanded by the shell that in_root starts
in_root_script='
root=$1 scratch=$2 isolated=$3
shift 3
if [[ -n $scratch ]]; then
    mount -t overlay overlay -o "lowerdir=$root,upperdir=$scratch/upper,workdir=$scratch/work" "$scratch/root"
    root=$scratch/root
fi
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mkdir -m 1777 "$root/tmp/.X11-unix"
mount -t tmpfs -o mode=755 tmpfs "$root/run"
if [[ $isolated == true ]]; then
    ip link set lo up
elif [[ -f /etc/resolv.conf ]]; then
    mount --bind /etc/resolv.conf "$root/etc/resolv.conf"
fi
while [[ $1 != -- ]]; do
    mkdir -p "$root$3"
    mount --bind "$2" "$root$3"
    [[ $1 == --bind ]] || mount -o remount,bind,ro "$root$3"
    shift 3
done
shift
exec chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root \
    LANG=C.UTF-8 "$@"
'
