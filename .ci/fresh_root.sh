#!/usr/bin/env bash
# The README's commands as a new user runs them: as root on a freshly made
# minimal Debian 12, from a clean export of the repository (no build
# folders, no .git), so that a missing install step fails here and not at a
# user's first try. Two scenarios, each in a root of its own:
#
#   .ci/fresh_root.sh quickstart   scripts/run.sh, then scripts/test.sh:
#                                  every test passes and none is skipped
#   .ci/fresh_root.sh package      scripts/run.sh, then scripts/package.sh;
#                                  the package installs with apt-get and
#                                  the installed drav runs a program
#
# The root reaches Debian's archive and the npm registry as this machine
# does: the name service files, apt's sources, keys and network settings,
# the proxy variables and npm's registry are copied in. This machine's own
# certificate authorities go to /usr/local/share/ca-certificates there,
# which the ca-certificates package adds to the system's bundle; Node is
# handed that bundle with NODE_EXTRA_CA_CERTS, as here. The bundle exists
# only once set-up has installed ca-certificates, as on a machine with
# direct access.
#
# /proc, /sys, /dev, /dev/pts (a private instance, for tmux) and /dev/shm
# are mounted inside; at exit, however it comes, the logs under the
# root's build/ are kept in build/fresh-root-SCENARIO/, the processes left
# in the root are ended, everything mounted below it is unmounted and the
# root is removed. Nothing is kept between runs. The steps' output is in
# build/fresh-root-SCENARIO.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
me=fresh_root.sh
scenario=${1:-quickstart}
case $scenario in
    quickstart | package) ;;
    *) echo "usage: .ci/fresh_root.sh [quickstart|package]" >&2; exit 2 ;;
esac
source "$root/scripts/lib.bash"
start_log "fresh-root-$scenario"
[ "$(id -u)" = 0 ] || { echo "$me: making a Debian root needs root"; exit 1; }

suite=bookworm
mirror=http://deb.debian.org/debian
install_packages debootstrap

work=$(mktemp -d /var/tmp/drav-fresh-root.XXXXXX)
target=$work/root
# mounts_below: the mount points inside the root, the last mounted first.
mounts_below() {
    awk -v r="$target" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/mounts | tac
}
cleanup() {
    local pid m kept=$root/build/fresh-root-$scenario
    rm -rf "$kept"
    mkdir -p "$kept"
    cp "$target"/root/drav/build/*.log "$kept/" 2> /dev/null || true
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [ "$(readlink "/proc/$pid/root" 2> /dev/null)" = "$target" ] && kill -KILL "$pid" 2> /dev/null
    done
    sleep 1
    for m in $(mounts_below); do
        umount "$m" 2> /dev/null || umount -l "$m" || true
    done
    if [ -n "$(mounts_below)" ]; then
        echo "$me: still mounted, $work is left in place: $(mounts_below | tr '\n' ' ')"
    else
        rm -rf --one-file-system "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step "making a minimal Debian root ($suite) in $target" \
    debootstrap --variant=minbase "$suite" "$target" "$mirror"

# How this machine reaches the registries.
cp -L /etc/resolv.conf /etc/hosts "$target/etc/"
rm -f "$target/etc/apt/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources \
    /etc/apt/apt.conf /etc/apt/trusted.gpg; do
    [ -f "$f" ] && cp -L "$f" "$target$f"
done
for f in /etc/apt/apt.conf.d/*; do
    grep -qs 'Acquire' "$f" && cp -L "$f" "$target$f"
done
for d in /etc/apt/trusted.gpg.d /etc/apt/keyrings /usr/local/share/ca-certificates; do
    [ -d "$d" ] && mkdir -p "$target$d" && cp -RL "$d/." "$target$d/"
done
for key in $(cat /etc/apt/sources.list.d/*.sources 2> /dev/null | sed -n 's/^Signed-By: *//p'); do
    [ -f "$key" ] && [ ! -e "$target$key" ] && mkdir -p "$(dirname "$target$key")" && cp -L "$key" "$target$key"
done
# The file this machine hands Node, when it is not the system's bundle,
# joins the root's own certificate authorities.
extra=${NODE_EXTRA_CA_CERTS:-}
if [ -f "$extra" ] && [ "$extra" != /etc/ssl/certs/ca-certificates.crt ]; then
    mkdir -p "$target/usr/local/share/ca-certificates"
    cp -L "$extra" "$target/usr/local/share/ca-certificates/node-extra.crt"
fi
environment=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    LANG=C.UTF-8 CI=true NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt)
for v in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY TERM DRAV_JOBS; do
    [ -n "${!v:-}" ] && environment+=("$v=${!v}")
done
if command -v npm > /dev/null; then
    environment+=("npm_config_registry=$(npm config get registry 2> /dev/null)")
fi

# The repository as committed (with the work tree's changes to its files),
# as a user unpacks or clones it.
mkdir -p "$target/root/drav"
if git -C "$root" rev-parse --git-dir > /dev/null 2>&1; then
    tree=$(git -C "$root" stash create 2> /dev/null || true)
    git -C "$root" archive --format=tar "${tree:-HEAD}" | tar -x -C "$target/root/drav"
else
    tar -C "$root" --exclude='./build*' --exclude=./.tools --exclude=./playground -c . |
        tar -x -C "$target/root/drav"
fi

# The root is a mount point of its own, as a real one is: tests that make a
# mount namespace (a small tmpfs for a full disk) change the propagation of
# their root, which the kernel refuses for a plain folder.
mount --bind "$target" "$target"
mount -t proc proc "$target/proc"
mount -t sysfs sysfs "$target/sys"
mount --bind /dev "$target/dev"
mount -t devpts devpts "$target/dev/pts" -o newinstance,ptmxmode=0666,mode=620,gid=5
mount -t tmpfs tmpfs "$target/dev/shm" -o mode=1777

in_root() {
    chroot "$target" /usr/bin/env -i "${environment[@]}" /bin/bash -c "cd /root/drav && $1" < /dev/null
}
echo "$me: scripts/run.sh in the new root (no input: drav writes its console script and ends)"
in_root scripts/run.sh
echo
[ -s "$target/root/drav/playground/main.DRAV" ] ||
    { echo "$me: scripts/run.sh did not leave playground/main.DRAV"; exit 1; }

if [ "$scenario" = package ]; then
    echo "$me: scripts/package.sh in the new root"
    in_root scripts/package.sh
    step "installing the package with apt-get" \
        chroot "$target" /usr/bin/env -i "${environment[@]}" /bin/bash -c \
        'cd /root/drav/build-release && apt-get install -y ./drav_*.deb'
    mkdir -p "$target/root/hello"
    printf '%s\n' 'also "strings"' '$print$($upper$("hello"))' > "$target/root/hello/main.DRAV"
    out=$(chroot "$target" /bin/sh -c 'cd /root/hello && drav' < /dev/null)
    [ "$(printf '%s\n' "$out" | tail -n 1)" = HELLO ] ||
        { echo "$me: the installed drav printed: $out"; exit 1; }
    echo "$me: the package installs, and the installed drav runs a program"
    exit 0
fi

echo "$me: scripts/test.sh in the new root"
in_root scripts/test.sh
if grep -q 'The following tests did not run' "$target/root/drav/build/ctest.log"; then
    echo "$me: tests were skipped in the new root: every test must run there"
    exit 1
fi
echo "$me: the README's two commands work on a fresh machine"
