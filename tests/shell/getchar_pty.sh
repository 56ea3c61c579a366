#!/usr/bin/env bash
# getchar on a real terminal: a key typed without Enter is returned at once,
# is not echoed, a line typed next is echoed and read as a whole line again,
# and the terminal's settings are the same at the end.
#
#   getchar_pty.sh DRAV
set -u
drav=$(realpath "$1")
command -v python3 > /dev/null || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/main.DRAV" <<'DRAV'
$print$("ready")
k = $getchar
$print$(("got[" + k + "]"))
l = $input
$print$(("line[" + l + "]"))
DRAV

cd "$work" && python3 - "$drav" <<'PY'
import os, select, subprocess, sys, termios, time

drav = sys.argv[1]
master, slave = os.openpty()
before = termios.tcgetattr(slave)
# A temporary home: the line editor reads its history there.
proc = subprocess.Popen([drav], stdin=slave, stdout=slave, stderr=slave,
                        start_new_session=True, close_fds=True,
                        env=dict(os.environ, HOME=os.getcwd()))
output = b""

def read_until(marker):
    # A guard against a hanging interpreter, not a measure of speed.
    global output
    while marker not in output:
        ready, _, _ = select.select([master], [], [], 20)
        if not ready:
            sys.exit("no %r in output: %r" % (marker, output))
        try:
            chunk = os.read(master, 4096)
        except OSError:
            chunk = b""
        if not chunk:
            sys.exit("output ended before %r: %r" % (marker, output))
        output += chunk

def fail(message):
    proc.kill()
    sys.exit(message + "; output so far: %r" % output)

read_until(b"ready\r\n")
# Type the key only once getchar has switched the terminal over; a key typed
# before that would be echoed by the terminal itself.
for _ in range(2000):
    if not termios.tcgetattr(slave)[3] & termios.ECHO:
        break
    time.sleep(0.01)
else:
    fail("the terminal never left echo mode")
mark = len(output)
os.write(master, b"x")
read_until(b"got[x]")
if output[mark:output.index(b"got[x]")] != b"":
    fail("the key was echoed")

# The interpreter now waits in input (through the line editor, which has
# the terminal in its own mode while it reads).
read_until(b"got[x]\r\n")

os.write(master, b"hello\n")
read_until(b"line[hello]")
if b"hello\r\nline[hello]" not in output:
    fail("the typed line was not echoed")
if proc.wait(timeout=20) != 0:
    fail("exit status %d" % proc.returncode)
# Afterwards the settings must be those of before.
after = termios.tcgetattr(slave)
if after != before:
    fail("terminal settings not restored: %r != %r" % (after, before))
PY
