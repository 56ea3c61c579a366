#!/usr/bin/env bash
# Installs what making the Debian package needs (what building needs, and
# `file` and dpkg-dev for cpack's DEB generator), builds the optimised drav
# (scripts/setup.sh release) and makes build-release/drav_VERSION_ARCH.deb.
# Prints a line per step; the tools' output is in build/setup-release.log
# and build/package.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
me=package.sh
source "$root/scripts/lib.bash"
"$root/scripts/setup.sh" release
start_log package
cd "$root/build-release"
step "making the Debian package (cpack -G DEB)" cpack -G DEB
deb=$(ls -t drav_*.deb | head -n 1)
as_root=
[ "$(id -u)" = 0 ] || as_root="sudo "
echo "$me: made build-release/$deb; install it with: ${as_root}apt install $root/build-release/$deb"
