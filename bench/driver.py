#!/usr/bin/env python3
"""The benchmark driver behind bench/run.sh.

Each program of bench/programs runs as main.DRAV in a fresh folder (its
size put in place of @N@) and, where a peer program of the same name
exists, as Python, Tcl and Lua with the size as argument. Three modes:

  speed    median wall time of the whole process; ratio drav / peer
  memory   peak resident size over an empty program: bytes per element of
           a list of integers, MiB over the string for `each` over a string,
           and the flat memory of many calls (bench/memory_calls.sh)
  scaling  time and memory at n, 2n and 4n; linear work doubles each step
  check    every program once at a small size, its output checked (a test)
  stdlib   every function of the standard library at n, 2n and 4n, against
           a limit per doubling (bench/stdlib_scaling.py)

Times come from hyperfine when it is installed, otherwise from timing the
runs here. Peak memory comes from GNU time's report of each finished
process. Every run is checked: drav must end with status 0 and print what
the Python peer prints, or the known result.
"""
import argparse
import datetime
import json
import os
import platform
import re
import resource
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS = os.path.join(HERE, "programs")
ROOT = os.path.dirname(HERE)

# Programs of the speed mode and their sizes.
SPEED = [
    ("empty", 0),
    ("loop", 1_000_000),
    ("fib", 24),
    ("listsum", 200_000),
    ("methods", 100_000),
    ("sieve", 50_000),
    ("append", 50_000),
    ("eachstr", 262_144),
    ("index", 50_000),
    ("vars", 2_500),
    ("stale", 10_000),
]

# Cases of the scaling mode and their smallest size.
SCALING = [
    ("append", 50_000),
    ("vars", 2_500),
    ("eachstr", 262_144),
    ("index", 50_000),
    ("intlist", 250_000),
    ("stale", 5_000),
]

# What drav must print last, for programs checked without a peer.
EXPECTED = {
    "append": lambda n, folder: 2 * n,
    "index": lambda n, folder: 3 * n * (n - 1) // 2,
    "vars": lambda n, folder: n,
    "intlist": lambda n, folder: n,
    "stale": lambda n, folder: 2 * n,
    "eachstr": lambda n, folder: open(os.path.join(folder, "text.txt")).read().count(" "),
}

# Small sizes for the check mode.
CHECK = [("empty", 0), ("loop", 1000), ("fib", 12), ("listsum", 500), ("methods", 200),
         ("sieve", 1000), ("append", 300), ("eachstr", 2000), ("index", 300), ("vars", 50),
         ("intlist", 300), ("stale", 100)]

PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
PEERS = [("tcl", "tclsh"), ("py", PYTHON), ("lua", "lua5.4")]
PEER_LABELS = {"tcl": "xTcl", "py": "xPython", "lua": "xLua"}

MIB = 1 << 20

# GNU time, when installed, reports each run's own peak memory.
GNU_TIME = os.access("/usr/bin/time", os.X_OK) and subprocess.run(
    ["/usr/bin/time", "-f", "%M", "true"], capture_output=True).returncode == 0


def write_text(path, size):
    """Writes `size` bytes of deterministic text: words, spaces, lines."""
    words = ("drav value scope list string token block call each loop "
             "byte text number frame pixel window file line result").split()
    state, out, total, column = 12345, [], 0, 0
    while total < size:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        word = words[state % len(words)]
        piece = word + ("\n" if column + len(word) > 64 else " ")
        column = 0 if piece.endswith("\n") else column + len(piece)
        out.append(piece)
        total += len(piece)
    with open(path, "w") as f:
        f.write("".join(out)[:size])


class Bench:
    def __init__(self, drav, runs, scaling_runs, use_hyperfine):
        self.drav = drav
        self.runs = runs
        self.scaling_runs = scaling_runs
        self.hyperfine = use_hyperfine and shutil.which("hyperfine")
        self.work = tempfile.mkdtemp(prefix="dravbench.")
        self.empty_peak = None

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def prepare(self, name, n):
        """A fresh folder holding main.DRAV (and the text for eachstr)."""
        folder = os.path.join(self.work, f"{name}-{n}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(PROGRAMS, name + ".drav")) as f:
            program = f.read().replace("@N@", str(n))
        with open(os.path.join(folder, "main.DRAV"), "w") as f:
            f.write(program)
        if name == "eachstr":
            write_text(os.path.join(folder, "text.txt"), n)
        return folder

    def commands(self, name, n):
        """(label, argv) for drav and each peer that has this program."""
        cmds = [("drav", [self.drav])]
        for label, interpreter in PEERS:
            path = os.path.join(PROGRAMS, f"{name}.{label}")
            if os.path.exists(path) and shutil.which(interpreter):
                cmds.append((label, [interpreter, path] + ([str(n)] if n else [])))
        return cmds

    def run_once(self, argv, folder):
        """Runs once; returns (status, stdout, peak KiB, seconds).

        The kernel's peak of a process counts the memory of the process that
        started it as it was at the start, so the peak is taken through GNU
        time (a small starter) when it is installed; otherwise it includes
        this driver's own size and is only an upper bound."""
        report = os.path.join(self.work, "peak")
        starter = ["/usr/bin/time", "-f", "%M", "-o", report] if GNU_TIME else []
        start = time.perf_counter()
        proc = subprocess.run(starter + argv, cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        if GNU_TIME:
            with open(report) as f:
                peak = int(f.read().split()[-1])
        else:
            peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        return proc.returncode, proc.stdout.decode(errors="replace"), peak, seconds

    def checked_run(self, name, n, folder, cmds):
        """One run of each command: peak KiB and seconds per label; checks
        the output."""
        peaks, seconds, outputs = {}, {}, {}
        for label, argv in cmds:
            status, out, peak, seconds[label] = self.run_once(argv, folder)
            if status != 0:
                raise SystemExit(f"{name} (n={n}): {label} ended with status {status}")
            lines = out.strip().splitlines()
            outputs[label] = lines[-1] if lines else ""
            peaks[label] = peak
        wanted = {}
        if "py" in outputs and name != "empty":
            wanted["Python"] = outputs["py"]
        if name in EXPECTED:
            wanted["expected"] = str(EXPECTED[name](n, folder))
        for source, text in wanted.items():
            if outputs["drav"] != text:
                raise SystemExit(f"{name} (n={n}): drav printed {outputs['drav']!r}, "
                                 f"{source} {text!r}")
        return peaks, seconds

    def times(self, folder, cmds, runs):
        """Median wall seconds per label."""
        if self.hyperfine:
            report = os.path.join(self.work, "hyperfine.json")
            # At least `runs` runs, and more for short programs: hyperfine
            # keeps going for a few seconds.
            argv = ["hyperfine", "-N", "--warmup", "1", "--min-runs", str(runs),
                    "--export-json", report]
            argv += [shlex.join(a) for _, a in cmds]
            subprocess.run(argv, cwd=folder, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            with open(report) as f:
                results = json.load(f)["results"]
            return {label: statistics.median(r["times"]) for (label, _), r in zip(cmds, results)}
        medians = {}
        for label, argv in cmds:
            self.run_once(argv, folder)  # warm-up
            seconds, started = [], time.perf_counter()
            while len(seconds) < runs or time.perf_counter() - started < 3:
                seconds.append(self.run_once(argv, folder)[3])
            medians[label] = statistics.median(seconds)
        return medians

    def empty_peak_kib(self):
        if self.empty_peak is None:
            folder = self.prepare("empty", 0)
            self.empty_peak = min(self.run_once([self.drav], folder)[2] for _ in range(3))
        return self.empty_peak

    # The three modes; each returns (title, header, rows).

    def speed(self, only):
        rows = []
        for name, n in SPEED:
            if only and name not in only:
                continue
            folder = self.prepare(name, n)
            cmds = self.commands(name, n)
            peaks, _ = self.checked_run(name, n, folder, cmds)
            t = self.times(folder, cmds, self.runs)
            ratios = [f"{t['drav'] / t[k]:.2f}" if k in t else "-" for k, _ in PEERS]
            rows.append([name, f"{n:,}" if n else "-", f"{t['drav']:.3f}",
                         f"{peaks['drav'] / 1024:.1f}"] + ratios)
            print(f"  {name} done", file=sys.stderr)
        header = ["program", "n", "drav_s", "peak_MB"] + [PEER_LABELS[k] for k, _ in PEERS]
        return (f"Speed: median wall time of at least {self.runs} runs (3 s) of the whole process; "
                "xPeer = drav time / peer time (below 1.00: drav is faster)", header, rows)

    def check(self, only):
        """Every program once at a small size, output checked; no timing."""
        rows = []
        for name, n in CHECK:
            if only and name not in only:
                continue
            folder = self.prepare(name, n)
            cmds = [c for c in self.commands(name, n) if c[0] in ("drav", "py")]
            self.checked_run(name, n, folder, cmds)
            rows.append([name, str(n), "ok"])
        return ("Check: each program at a small size prints what it should", ["program", "n",
                                                                              "result"], rows)

    def memory(self, only):
        rows = []
        base = self.empty_peak_kib()
        if not only or "intlist" in only:
            n = 1_000_000
            folder = self.prepare("intlist", n)
            peak = self.checked_run("intlist", n, folder, [("drav", [self.drav])])[0]["drav"]
            over = (peak - base) * 1024
            rows.append(["list of 1,000,000 integers", f"{over / MIB:.1f}",
                         f"{over / n:.0f} bytes per element"])
        if not only or "eachstr" in only:
            n = 4 * MIB
            folder = self.prepare("eachstr", n)
            peak = self.checked_run("eachstr", n, folder, [("drav", [self.drav])])[0]["drav"]
            over = (peak - base) * 1024
            rows.append(["each over a 4 MiB string", f"{over / MIB:.1f}",
                         f"{(over - n) / MIB:.1f} MiB over the string"])
        if not only or "calls" in only:
            script = os.path.join(HERE, "memory_calls.sh")
            proc = subprocess.run(["bash", script, self.drav], stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True)
            growth = re.search(r"growth: (-?\d+) KiB", proc.stdout)
            verdict = "flat" if proc.returncode == 0 else "GROWS"
            rows.append(["1,000,000 calls against 100,000", "-",
                         f"{growth.group(1) if growth else '?'} KiB growth ({verdict})"])
        rows.append(["empty program", f"{base / 1024:.1f}", "absolute peak"])
        return ("Memory: peak resident size over an empty program", ["case", "peak_over_empty_MB",
                                                                      "measure"], rows)

    def stdlib(self, only):
        import stdlib_scaling
        return stdlib_scaling.scaling(self.drav, max(self.scaling_runs, 5), only)

    def scaling(self, only):
        rows = []
        base = self.empty_peak_kib()
        for name, n in SCALING:
            if only and name not in only:
                continue
            t, m = [], []
            for k in (1, 2, 4):
                folder = self.prepare(name, n * k)
                runs = [self.checked_run(name, n * k, folder, [("drav", [self.drav])])
                        for _ in range(self.scaling_runs)]
                t.append(statistics.median(seconds["drav"] for _, seconds in runs))
                peak = min(peaks["drav"] for peaks, _ in runs)
                m.append(max(peak - base, 1) / 1024)
            rows.append([name, f"{n:,}", f"{t[0]:.3f}", f"{t[1]:.3f}", f"{t[2]:.3f}",
                         f"{t[1] / t[0]:.2f}", f"{t[2] / t[1]:.2f}",
                         f"{m[2]:.1f}", f"{m[1] / m[0]:.2f}", f"{m[2] / m[1]:.2f}"])
            print(f"  {name} done", file=sys.stderr)
        header = ["case", "n", "t(n)_s", "t(2n)_s", "t(4n)_s", "t2n/tn", "t4n/t2n",
                  "mem(4n)_MB", "m2n/mn", "m4n/m2n"]
        return (f"Scaling: time (median of {self.scaling_runs} runs) and peak memory over an "
                "empty program at n, 2n and 4n (linear: ratios near 2)", header, rows)


def machine():
    model = "unknown"
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        found = re.search(r"^Model name:\s*(.+)$", out, re.M)
        model = found.group(1).strip() if found else model
    except OSError:
        pass
    # A copy without git (an unpacked release) has no commit to name.
    commit = ""
    try:
        commit = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%h %cs"],
                                capture_output=True, text=True).stdout.strip()
    except OSError:
        pass
    return (f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, "
            f"{os.cpu_count()} CPUs ({model}), {platform.system()} {platform.release()}, "
            f"drav at commit {commit or 'unknown'}, peers: {peer_versions()}")


def peer_versions():
    probes = [(PYTHON, ["--version"], None), ("tclsh", [], "puts [info patchlevel]"),
              ("lua5.4", ["-v"], None)]
    found = []
    for interpreter, args, script in probes:
        if not shutil.which(interpreter):
            continue
        proc = subprocess.run([interpreter] + args, input=script, capture_output=True, text=True)
        text = (proc.stdout or proc.stderr).strip().split("  ")[0]
        found.append(text if not text[:1].isdigit() else f"Tcl {text}")
    return ", ".join(found) or "none"


def render(sections, markdown):
    out = []
    for title, header, rows in sections:
        if markdown:
            out += [f"{title}.", "", "| " + " | ".join(header) + " |",
                    "|" + "|".join("---" for _ in header) + "|"]
            out += ["| " + " | ".join(row) + " |" for row in rows]
        else:
            widths = [max(len(str(c)) for c in col) for col in zip(header, *rows)]
            out.append(title)
            for row in [header] + rows:
                out.append("  ".join(str(c).rjust(w) if i else str(c).ljust(w)
                                     for i, (c, w) in enumerate(zip(row, widths))))
        out.append("")
    return "\n".join(out)


BEGIN, END = "<!-- bench/run.sh results: begin -->", "<!-- bench/run.sh results: end -->"


def record(text):
    """Puts `text` between the result markers of bench/README.md."""
    path = os.path.join(HERE, "README.md")
    with open(path) as f:
        readme = f.read()
    if BEGIN not in readme or END not in readme:
        raise SystemExit("bench/README.md has no result markers")
    head, rest = readme.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(path, "w") as f:
        f.write(head + BEGIN + "\n" + text.rstrip() + "\n" + END + tail)


def main():
    parser = argparse.ArgumentParser(description="Runs drav's own benchmarks.")
    parser.add_argument("modes", nargs="*", default=["speed"],
                        help="speed (default), memory, scaling, all, check, or stdlib")
    parser.add_argument("--drav", default=os.path.join(ROOT, "build", "drav"))
    parser.add_argument("--runs", type=int, default=5,
                        help="timed runs per program at least (more to fill 3 s)")
    parser.add_argument("--scaling-runs", type=int, default=1,
                        help="runs per size in the scaling mode")
    parser.add_argument("--only", default="", help="comma-separated program names")
    parser.add_argument("--no-hyperfine", action="store_true")
    parser.add_argument("--markdown", action="store_true", help="print Markdown tables")
    parser.add_argument("--record", action="store_true",
                        help="also write the tables into bench/README.md")
    args = parser.parse_args()
    modes = ["speed", "memory", "scaling"] if "all" in args.modes else args.modes
    for mode in modes:
        if mode not in ("speed", "memory", "scaling", "check", "stdlib"):
            parser.error(f"unknown mode {mode}")
    drav = os.path.abspath(args.drav)
    if not os.access(drav, os.X_OK):
        raise SystemExit(f"no interpreter at {drav}")
    only = {p for p in args.only.split(",") if p}

    bench = Bench(drav, args.runs, args.scaling_runs, not args.no_hyperfine)
    try:
        sections = [getattr(bench, mode)(only) for mode in modes]
    finally:
        bench.close()
    header = machine() + (", times by hyperfine" if bench.hyperfine else "")
    print(header + "\n")
    print(render(sections, args.markdown))
    if args.record:
        record(header + ".\n\n" + render(sections, True))


if __name__ == "__main__":
    main()
