#!/usr/bin/env bash
# Damaged and hostile snapshots in the restore dialogue. A snapshot that is
# not a list of two lists of quoted strings of the same length, or holds a
# content that is not Base64, gets the corrupted-backup messages and the
# console goes on without lib; nothing in a snapshot is ever run. An entry
# whose name is not a plain path inside lib (empty, absolute, with an
# empty, "." or ".." part, or a zero byte) is refused with a warning on
# standard error, and the other entries are restored. In no case is anything written
# outside lib.
#
# Every case runs twice: with the shipped console, and with the main.DRAV
# the previous release wrote (its own savelib and extractlib bodies, which
# run natively too). That console prints "OK" after any restore; standard
# error says what became of it.
#
#   repl_restore_hostile.sh DRAV
set -u
. "$(dirname "$0")/../scripts/repl/session.bash"
session_init "$1" || exit 1
session_workspace

ok='"ok.txt"'
okc='"b2s="'
deep=$(printf '%4000s' '' | tr ' ' '(')$(printf '%4000s' '' | tr ' ' ')')

# name | kind (corrupted or refused) | snapshot (printf format, %s = the
# case's own folder) | what standard error must contain
cases=(
    "truncated|corrupted|(($ok \"b.txt\") ($okc \"Y|cannot be read"
    "unbalanced quote|corrupted|(($ok \"b.txt) ($okc \"YQ==\"))|cannot be read"
    "one list only|corrupted|(($ok))|cannot be read"
    "lengths differ|corrupted|(($ok \"b.txt\") ($okc))|2 names but 1 contents"
    "not Base64|corrupted|(($ok \"b.txt\") ($okc \"Y!==\"))|is not Base64"
    "Base64 size|corrupted|(($ok \"b.txt\") ($okc \"YQ=\"))|is not Base64"
    "brace block|corrupted|(($ok {\$_writefile\$(\"%s/owned\" 1)}) ($okc \"YQ==\"))|cannot be read"
    "rm call|corrupted|(($ok \$_rm\$(\"%s/keep\")) ($okc \"YQ==\"))|cannot be read"
    "nested 4000 deep|corrupted|$deep|cannot be read"
    "not a snapshot|corrupted|hello|cannot be read"
    "escaping name|refused|(($ok \"../escaped.txt\") ($okc \"YQ==\"))|\"../escaped.txt\" is not restored"
    "escaping part|refused|(($ok \"sub/../../escaped.txt\") ($okc \"YQ==\"))|is not restored"
    "absolute name|refused|(($ok \"%s/abs.txt\") ($okc \"YQ==\"))|is not restored: the path is absolute"
    "empty name|refused|(($ok \"\") ($okc \"YQ==\"))|is not restored: the name is empty"
    "empty part|refused|(($ok \"a//b.txt\") ($okc \"YQ==\"))|is not restored: the path has an empty part"
    "dot part|refused|(($ok \"./b.txt\") ($okc \"YQ==\"))|is not restored: the path has a \".\" part"
    "zero byte|refused|(($ok \"a\\000b\") ($okc \"YQ==\"))|is not restored: the name holds a zero byte"
)

banner=$'-----DRAV V3 made by Bexmoor-----\nThis is the built-in REPL.\ninitializing...\nlib folder is missing! Standard library unavailable.\n\aDo you want to reconstruct the lib folder from a snapshot? y/n '
previous_corrupted=$'OK\n'
corrupted=$'passed failed\n\alib folder backup file corrupted, incapable of restoring.\nStandard library unavailable.\nOK\n'
nolib=$'@CWD@\e[31m !stdlib\e[0m $ '
printf 'y\n$print$("still here")\n' > "$tmp/in"

shipped_repl=$session_repl
previous_repl="$(realpath "$(dirname "$0")/fixtures/previous_console.drav")"
n=0
for console in shipped previous; do
for entry in "${cases[@]}"; do
    IFS='|' read -r name kind snapshot err <<< "$entry"
    n=$((n + 1))
    session_repl=$shipped_repl
    failed=$corrupted
    if [ "$console" = previous ]; then
        session_repl=$previous_repl
        failed=$previous_corrupted
        name="$name (previous console)"
    fi
    outside="$tmp/case$n"
    work="$outside/work"
    mkdir -p "$work"
    printf 'keep' > "$outside/keep"
    # shellcheck disable=SC2059
    printf -- "${snapshot//%s/$outside}" > "$work/SLB.BUF"
    cp "$work/SLB.BUF" "$tmp/snapshot"
    before=$(cd "$outside" && find . -path ./work -prune -o -print | sort)
    session_run "$work" "$tmp/in" "$tmp/out" "$tmp/err"
    status=$?
    [ "$status" = 0 ] || report "$name: exit status $status: $(head -c 300 "$tmp/err")"
    {
        session_preamble
        printf '%s' "$banner"
        if [ "$kind" = corrupted ]; then
            printf '%s' "$failed" "$nolib" "still here" $'\n' "$nolib" "$nolib"
        else
            printf '%s' $'OK\n' '@CWD@ $ ' "still here" $'\n' '@CWD@ $ ' '@CWD@ $ '
        fi
    } > "$tmp/expected"
    session_compare "$tmp/expected" "$tmp/out" > "$tmp/diff" || { report "$name: output"; cat "$tmp/diff"; }
    grep -qF -- "$err" "$tmp/err" || report "$name: standard error lacks \"$err\": $(head -c 300 "$tmp/err")"
    after=$(cd "$outside" && find . -path ./work -prune -o -print | sort)
    [ "$before" = "$after" ] || report "$name: written outside the working folder: $after"
    [ "$(cat "$outside/keep")" = keep ] || report "$name: the file keep changed"
    cmp -s "$work/SLB.BUF" "$tmp/snapshot" || report "$name: SLB.BUF changed"
    if [ "$kind" = corrupted ]; then
        [ -e "$work/lib" ] && report "$name: a lib was made: $(ls -A "$work/lib")"
    else
        [ "$(ls -A "$work/lib" 2> /dev/null)" = ok.txt ] || report "$name: lib holds $(ls -A "$work/lib" 2>&1)"
        [ "$(cat "$work/lib/ok.txt" 2> /dev/null)" = ok ] || report "$name: lib/ok.txt not restored"
    fi
    leftovers=$(cd "$work" && ls -A | grep -v -e '^main.DRAV$' -e '^SLB.BUF$' -e '^lib$')
    [ -z "$leftovers" ] || report "$name: left in the working folder: $leftovers"
done
done

exit "$fail"
