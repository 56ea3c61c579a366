#!/usr/bin/env bash
# Sessions of the resident REPL fed through standard input, one per case in
# tests/scripts/repl/. A case NAME consists of
#   NAME.out     expected standard output after the boot text's loading of
#                main.DRAV (required): the REPL's banner onwards, with @CWD@
#                for the working directory and @LOGO@ for the art that
#                werhatdasgemacht prints
#   NAME.in      the lines typed (default: none)
#   NAME.status  expected exit status (default 0)
#   NAME.err     text that standard error must contain (default: standard
#                error empty when the status is 0)
#   NAME.stderr  the whole expected standard error, byte for byte
#   NAME.files/  copied into the working directory first
#   NAME.check   bash script run in the working directory afterwards; it
#                must exit 0
# Standard input ends after the typed lines: the next read returns "" and the
# read after that ends the process with status 0, so most sessions end with
# two prompts.
#
#   repl_sessions.sh DRAV
set -u
cases=$(cd "$(dirname "$0")/../scripts/repl" && pwd)
. "$cases/session.bash"
session_init "$1" || exit 1

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
session_preamble > "$tmp/preamble"
logo_done=0

failed=()
for expected_out in "$cases"/*.out; do
    base=${expected_out%.out}
    name=$(basename "$base")
    work=$(mktemp -d "$tmp/work.XXXXXX")
    [ -d "$base.files" ] && cp -a "$base.files/." "$work/"
    input=/dev/null
    [ -f "$base.in" ] && input="$base.in"

    session_run "$work" "$input" "$tmp/out" "$tmp/err"
    status=$?

    if grep -q '@LOGO@' "$expected_out" && [ "$logo_done" = 0 ]; then
        session_logo > "$tmp/logo"
        logo_done=1
    fi
    {
        cat "$tmp/preamble"
        LOGO="$tmp/logo" perl -0777 -pe '
            BEGIN { if (open my $f, "<", $ENV{LOGO}) { local $/; $logo = <$f> } }
            s/\@LOGO\@/$logo/g' "$expected_out"
    } > "$tmp/expected"

    expected_status=0
    [ -f "$base.status" ] && expected_status=$(tr -d ' \n' < "$base.status")
    problems=""
    [ "$status" = "$expected_status" ] ||
        problems+="exit status $status, expected $expected_status"$'\n'
    diff_text=$(session_compare "$tmp/expected" "$tmp/out") || problems+="$diff_text"$'\n'
    if [ -f "$base.stderr" ]; then
        cmp -s "$base.stderr" "$tmp/err" ||
            problems+="standard error differs: $(diff "$base.stderr" "$tmp/err" | head -n 20)"$'\n'
    elif [ -f "$base.err" ]; then
        grep -qF -- "$(cat "$base.err")" "$tmp/err" ||
            problems+="standard error does not contain: $(cat "$base.err")"$'\n'
    elif [ "$expected_status" = 0 ] && [ -s "$tmp/err" ]; then
        problems+="unexpected standard error: $(head -c 500 "$tmp/err")"$'\n'
    fi
    if [ -z "$problems" ] && [ -f "$base.check" ]; then
        check_out=$(cd "$work" && bash "$base.check" 2>&1) ||
            problems+="check script failed: $check_out"$'\n'
    fi

    if [ -n "$problems" ]; then
        echo "=== FAIL $name"
        printf '%s' "$problems"
        failed+=("$name")
    fi
done

if [ "${#failed[@]}" != 0 ]; then
    echo "failed sessions: ${failed[*]}"
    exit 1
fi
exit 0
