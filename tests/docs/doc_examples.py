#!/usr/bin/env python3
"""Runs the examples of the documentation and compares what they print.

    doc_examples.py DRAV markdown FILE.md [--after-loading]
    doc_examples.py DRAV example FOLDER

In a Markdown file every fenced block whose info string is `drav` is a
program. It must be followed (blank lines allowed, nothing else) by a block
`output` or `terminal`, optionally with an `input` block between them:

    ```drav                a whole program, run as main.DRAV
    ```input               standard input (default: none)
    ```output [exit=N]     what the program prints after the boot lines
    ```terminal [exit=N]   everything drav prints, boot lines included

A block `drav file=NAME` is not run: it is written to NAME in the folder of
the next program or session (for `also`, `lib/`, `autorun.DRAV`, ...).
A block `drav warns` shows a trap: it must put a warning (`drav: warning:`)
on standard error. Every other program, and every session, must run without
one.

A block `session` is a console session as a terminal shows it, from the
console's banner on. The driver lets drav write its console script into
main.DRAV, makes an empty `lib` folder (not with `session nolib`), then
types the text after each prompt: the console's `/home/ada/work $ ` (the
folder is shown under that name), the same with the red ` !stdlib` mark,
or the question about restoring `lib`. The view is rebuilt by putting each
typed line after its prompt, and ends before the prompt that follows the
last typed line. Trailing blanks do not count.

A block `first-start` is what drav shows when started, and answered with
Enter, in an empty folder.

Each program runs in a fresh temporary folder. For `output` the boot lines
("Starting DRAV 3" and the loading messages of main.DRAV) must be exactly
as `also` prints them for that file, and are not shown. Output is compared
as a terminal shows it: a carriage return goes back to the start of the
line, other control characters appear in caret notation (the escape byte
as ^[, the bell as ^G, a zero byte as ^@). Standard error is not compared
beyond the warnings; the exit status must be N (default 0).

Links to headings of the same page (`#anchor`) must name a heading.

With --after-loading (the standard library's page), an `output` block shows
what a program prints after the loading lines of the scripts it loads with
`also` as well: every block of loading messages is left out.

In example mode FOLDER is a program as a user runs it: `main.DRAV` and the
files it reads, run with `cd FOLDER && drav` in a temporary copy of the
folder, with `expected.in` of the folder as standard input (default: none).
Its output after the boot lines must be `expected.out` byte for byte, its
standard error empty and its exit status 0. The files `expected.*` are not
copied.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

BOOT = re.compile(rb"Starting DRAV 3\nreading file\.\.\.\n((?:line \d+\r)*)\nOK\.\n")
LOADING = re.compile(rb"reading file\.\.\.\n(?:line \d+\r)*\nOK\.\n")
TIMEOUT = 60


def render(data):
    """What a terminal shows for the bytes: lines of text (UTF-8)."""
    lines = []
    line = bytearray()
    col = 0
    for b in data:
        if b == 10:
            lines.append(line)
            line, col = bytearray(), 0
            continue
        if b == 13:
            col = 0
            continue
        shown = b"^" + bytes([b ^ 64]) if b < 32 or b == 127 else bytes([b])
        for ch in shown:
            if col < len(line):
                line[col] = ch
            else:
                line.append(ch)
            col += 1
    if line:
        lines.append(line)
    return "\n".join(bytes(l).decode("utf-8", "replace") for l in lines)


def run(drav, program, stdin, files):
    with tempfile.TemporaryDirectory() as work:
        for name, text in files:
            path = os.path.join(work, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(text)
        with open(os.path.join(work, "main.DRAV"), "wb") as f:
            f.write(program)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        try:
            proc = subprocess.run([drav], cwd=work, input=stdin, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=TIMEOUT, env=env)
        except subprocess.TimeoutExpired:
            return None, b"", b"timed out"
        return proc.returncode, proc.stdout, proc.stderr


WARNING = b"drav: warning:"


def warning_problem(err, expected):
    """What is wrong with the warnings on standard error, or None."""
    if WARNING in err and not expected:
        return "a warning on standard error, and the example is not marked warns"
    if WARNING not in err and expected:
        return "no warning on standard error, and the example is marked warns"
    return None


HOME = "/home/ada/work"
# What the console waits at: its prompt, the prompt without a lib folder,
# and the question at a start without one. Raw bytes, and as rendered.
PROMPTS = [HOME.encode() + b" $ ",
           HOME.encode() + b"\x1b[31m !stdlib\x1b[0m $ ",
           b"Do you want to reconstruct the lib folder from a snapshot? y/n "]
SHOWN = [render(p) for p in PROMPTS]


def typed_lines(expected):
    """The text after the prompt on each line of a session that has one."""
    typed = []
    for line in expected.split("\n"):
        places = [(line.find(p), p) for p in SHOWN if p in line]
        if places:
            at, prompt = min(places)
            typed.append(line[at + len(prompt):])
    return typed


def next_prompt(out, at):
    places = [(out.find(p, at), p) for p in PROMPTS if out.find(p, at) >= 0]
    return min(places) if places else (-1, b"")


def first_start(drav):
    """Runs drav in an empty folder, answering Enter; gives (status, output)."""
    with tempfile.TemporaryDirectory() as work:
        proc = subprocess.run([drav], cwd=work, input=b"\n", stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=TIMEOUT)
        return proc.returncode, proc.stdout


def run_session(drav, expected, files, make_lib=True):
    """Runs a console session; gives (status, terminal view, stderr)."""
    inputs = typed_lines(expected)
    with tempfile.TemporaryDirectory() as work:
        real = os.path.realpath(work)
        first = subprocess.run([drav], cwd=work, input=b"\n", stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=TIMEOUT)
        if first.returncode != 0 or not os.path.exists(os.path.join(work, "main.DRAV")):
            return None, b"", b"the first start did not write main.DRAV"
        # The first start wrote the standard library into lib; a session
        # starts with an empty lib, or with none.
        shutil.rmtree(os.path.join(work, "lib"), ignore_errors=True)
        if make_lib:
            os.mkdir(os.path.join(work, "lib"))
        for name, text in files:
            path = os.path.join(work, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(text)
        stdin = "".join(line + "\n" for line in inputs).encode()
        try:
            proc = subprocess.run([drav], cwd=work, input=stdin, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return None, b"", b"timed out"
    out = proc.stdout
    m = BOOT.match(out)
    if m:
        out = out[m.end():]
    out = out.replace(real.encode(), HOME.encode())
    view = b""
    at = 0
    for typed in inputs:
        found, prompt = next_prompt(out, at)
        if found < 0:
            break
        view += out[at:found + len(prompt)] + typed.encode() + b"\n"
        at = found + len(prompt)
    found, _ = next_prompt(out, at)
    view += out[at:] if found < 0 else out[at:found]
    return proc.returncode, view, proc.stderr


def strip_boot(program, out):
    """The output after the boot lines, or None when they are not right."""
    m = BOOT.match(out)
    if not m:
        return None
    lines = program.count(b"\n") + (0 if program.endswith(b"\n") or not program else 1)
    want = b"".join(b"line %d\r" % i for i in range(lines))
    if m.group(1) != want:
        return None
    return out[m.end():]


def blocks(text):
    """(line number, info string, content, text between it and the next block)."""
    found = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^```(\S*)(.*)$", lines[i])
        if not m:
            i += 1
            continue
        start = i
        info = (m.group(1), m.group(2).strip())
        body = []
        i += 1
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        found.append([start + 1, info, "\n".join(body) + "\n" if body else "", ""])
        i += 1
        gap = []
        while i < len(lines) and not lines[i].startswith("```"):
            gap.append(lines[i])
            i += 1
        found[-1][3] = "\n".join(gap)
    return found


def attributes(text):
    return dict(part.split("=", 1) for part in text.split() if "=" in part)


def broken_links(text):
    """Links to headings of the same page (#anchor) that name no heading."""
    anchors = set()
    for heading in re.findall(r"^#+ (.*)$", text, re.M):
        anchors.add(re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-"))
    return [a for a in re.findall(r"\]\(#([^)]+)\)", text) if a not in anchors]


def check_markdown(drav, path, after_loading=False):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = blocks(text)
    failures = 0
    for anchor in broken_links(text):
        print("%s: link to a missing heading: #%s" % (os.path.basename(path), anchor))
        failures += 1
    count = 0
    files = []
    i = 0
    while i < len(found):
        line, (lang, rest), body, gap = found[i]
        i += 1
        if lang == "first-start":
            count += 1
            status, out = first_start(drav)
            want = "\n".join(l.rstrip() for l in body.split("\n")).rstrip("\n")
            got = "\n".join(l.rstrip() for l in render(out).split("\n")).rstrip("\n")
            if status != 0 or got != want:
                failures += 1
                print("%s:%d: exit status %s; first start differs\n--- expected:\n%s\n"
                      "--- actual:\n%s" % (os.path.basename(path), line, status, want, got))
            continue
        if lang == "session":
            count += 1
            where = "%s:%d" % (os.path.basename(path), line)
            status, view, err = run_session(drav, body, files, "nolib" not in rest.split())
            files = []
            got = "\n".join(l.rstrip() for l in render(view).split("\n")).rstrip("\n")
            want = "\n".join(l.rstrip() for l in body.split("\n")).rstrip("\n")
            problem = warning_problem(err, False)
            if status != 0 or got != want or problem:
                failures += 1
                print("%s: exit status %s; session differs\n--- expected:\n%s\n--- actual:\n%s"
                      % (where, status, want, got))
                if problem:
                    print(problem)
                if err:
                    print("--- stderr:\n%s" % err.decode(errors="replace")[:2000])
            continue
        if lang != "drav":
            continue
        attrs = attributes(rest)
        if "file" in attrs:
            files.append((attrs["file"], body.encode()))
            continue
        stdin = b""
        expect = None
        while i < len(found) and found[i - 1][3].strip() == "":
            kind = found[i][1][0]
            if kind == "input":
                stdin = found[i][2].encode()
                i += 1
            elif kind in ("output", "terminal"):
                expect = found[i]
                i += 1
                break
            else:
                break
        count += 1
        where = "%s:%d" % (os.path.basename(path), line)
        if expect is None:
            print("%s: drav example without an output block after it" % where)
            failures += 1
            files = []
            continue
        kind = expect[1][0]
        want_status = int(attributes(expect[1][1]).get("exit", "0"))
        want = expect[2][:-1] if expect[2].endswith("\n") else expect[2]
        status, out, err = run(drav, body.encode(), stdin, files)
        files = []
        problems = []
        if status != want_status:
            problems.append("exit status %s, expected %d" % (status, want_status))
        if kind == "output":
            after = strip_boot(body.encode(), out)
            if after is None:
                problems.append("the boot lines are not as expected")
                after = out
            elif after_loading:
                after = LOADING.sub(b"", after)
        else:
            after = out
        got = render(after)
        if got != want:
            problems.append("output differs\n--- expected:\n%s\n--- actual:\n%s" % (want, got))
        problem = warning_problem(err, "warns" in rest.split())
        if problem:
            problems.append(problem)
        if problems:
            failures += 1
            print("%s: %s" % (where, "\n".join(problems)))
            if err:
                print("--- stderr:\n%s" % err.decode(errors="replace")[:2000])
    print("%s: %d examples, %d failed" % (os.path.basename(path), count, failures))
    if count == 0:
        return 1
    return 1 if failures else 0


def check_example(drav, folder):
    def read(name):
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()
    program = read("main.DRAV")
    want = read("expected.out")
    stdin = read("expected.in") if os.path.exists(os.path.join(folder, "expected.in")) else b""
    files = []
    for base, _, names in os.walk(folder):
        for n in names:
            rel = os.path.relpath(os.path.join(base, n), folder)
            if rel != "main.DRAV" and not rel.startswith("expected."):
                files.append((rel, read(rel)))
    status, out, err = run(drav, program, stdin, files)
    after = strip_boot(program, out)
    problems = []
    if status != 0:
        problems.append("exit status %s, expected 0" % status)
    if after is None:
        problems.append("the boot lines are not as expected")
        after = out
    if after != want:
        problems.append("output differs\n--- expected:\n%s\n--- actual:\n%s"
                        % (want.decode(errors="replace"), after.decode(errors="replace")))
    problem = warning_problem(err, False)
    if problem:
        problems.append(problem)
    if err:
        problems.append("standard error is not empty:\n%s" % err.decode(errors="replace")[:2000])
    for p in problems:
        print(p)
    return 1 if problems else 0


def main():
    if len(sys.argv) > 1:
        sys.argv[1] = os.path.abspath(sys.argv[1])
    if len(sys.argv) >= 4 and sys.argv[2] == "markdown":
        return check_markdown(sys.argv[1], sys.argv[3], "--after-loading" in sys.argv[4:])
    if len(sys.argv) == 4 and sys.argv[2] == "example":
        return check_example(sys.argv[1], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
