#!/usr/bin/env bash
# Installs what making the Debian package needs (what building needs, and
# `file` and dpkg-dev for cpack's DEB generator), builds drav and makes
# build/drav_VERSION_ARCH.deb. Prints a line per step; the tools' output is
# in build/setup-package.log and build/package.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
me=package.sh
source "$root/scripts/lib.bash"
"$root/scripts/setup.sh" package
start_log package
cd "$root/build"
step "making the Debian package (cpack -G DEB)" cpack -G DEB
deb=$(ls -t drav_*.deb | head -n 1)
as_root=
[ "$(id -u)" = 0 ] || as_root="sudo "
echo "$me: made build/$deb; install it with: ${as_root}apt install $root/build/$deb"
