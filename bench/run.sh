#!/usr/bin/env bash
# drav's own benchmarks: speed against Tcl, Python and Lua, memory, and how
# costs grow with the size of the work. See bench/README.md.
#
#   bench/run.sh [--drav PATH] [--runs N] [--only a,b] [--markdown] [--record]
#                [speed|memory|scaling|check|all ...]
#
# Installs the peers (tclsh, lua5.4), hyperfine and GNU time with apt when
# they are missing and this user may; without hyperfine the driver times
# the runs itself, without GNU time peaks are upper bounds, and a missing
# peer leaves its column empty.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

need=()
command -v hyperfine > /dev/null || need+=(hyperfine)
command -v tclsh > /dev/null || need+=(tcl8.6)
command -v lua5.4 > /dev/null || need+=(lua5.4)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo -n)
    if "${sudo_cmd[@]}" true 2> /dev/null; then
        echo "Installing: ${need[*]}" >&2
        export DEBIAN_FRONTEND=noninteractive
        { "${sudo_cmd[@]}" apt-get update -qq &&
            "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"; } \
            < /dev/null > /dev/null 2>&1 || echo "could not install ${need[*]}" >&2
    fi
fi

exec python3 "$here/driver.py" "$@"
