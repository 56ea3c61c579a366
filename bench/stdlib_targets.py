#!/usr/bin/env python3
"""The standard library's speed targets: each program of bench/targets/
against the same work in Python 3, one run of each side by side (the whole
process, wall time), in a fresh folder holding the program's input.

    bench/stdlib_targets.py [--drav PATH] [--also LABEL=PATH ...] [--only a,b]

Prints a Markdown table: seconds for drav, for each further interpreter
given with --also (the last landed binary, or drav_as_written, whose
library runs as written), and for Python, with each time divided by
Python's. drav must print what the Python program prints; a further
interpreter that does not (it lacks the module) shows "-".
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TARGETS = os.path.join(HERE, "targets")
ROOT = os.path.dirname(HERE)


def numbers_text(folder):
    rng = random.Random(7)
    values = [rng.randint(-2**31, 2**31 - 1) for _ in range(200_000)]
    with open(os.path.join(folder, "numbers.txt"), "w") as f:
        f.write("(" + " ".join(map(str, values)) + ")")


def words_text(folder):
    rng = random.Random(11)
    words = "drav value scope list string token block call each loop byte text".split()
    with open(os.path.join(folder, "words.txt"), "w") as f:
        f.write(" ".join(rng.choice(words) for _ in range(600_000)))


def csv_text(folder):
    rng = random.Random(13)
    with open(os.path.join(folder, "rows.csv"), "w", newline="") as f:
        for i in range(60_000):
            name = rng.choice(["Smith, John", "O'Brien", 'say "hi"', "plain", "two\nlines"])
            f.write(f'{i},"{name.replace(chr(34), chr(34) * 2)}",{rng.randint(0, 10**6)},x{i % 97}\n')


def json_text(folder):
    rng = random.Random(17)
    items = [{"id": i, "name": f"item {i}", "price": round(rng.uniform(0, 1000), 2),
              "tags": rng.sample(["red", "green", "blue", "big", "small"], 2), "ok": rng.random() < 0.5,
              "note": rng.choice([None, "caf\u00e9", 'say "hi"'])} for i in range(30_000)]
    with open(os.path.join(folder, "objects.json"), "w") as f:
        json.dump(items, f)


# name: (what it does, the input it needs)
CASES = {
    "sort": ("sort 200,000 random integers read as list text", numbers_text),
    "splitjoin": ("split 600,000 words on blanks and join them again", words_text),
    "mapsetget": ("200,000 mapset then 200,000 mapget, keys made in the loop", None),
    "csvparse": ("csvparse of 60,000 rows with quoted fields", csv_text),
    "jsonparse": ("jsonparse of 30,000 small objects", json_text),
}


def timed(argv, folder):
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=folder, capture_output=True, text=True, errors="replace")
    return time.perf_counter() - start, done


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--drav", default=os.path.join(ROOT, "build", "drav"))
    ap.add_argument("--also", action="append", default=[])
    ap.add_argument("--only")
    args = ap.parse_args()
    only = set(args.only.split(",")) if args.only else None
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    rows = []
    work = tempfile.mkdtemp(prefix="dravtargets.")
    try:
        for name, (what, make_input) in CASES.items():
            if only and name not in only:
                continue
            folder = os.path.join(work, name)
            os.makedirs(folder)
            if make_input:
                make_input(folder)
            shutil.copy(os.path.join(TARGETS, name + ".drav"), os.path.join(folder, "main.DRAV"))
            py_s, py = timed([python, os.path.join(TARGETS, name + ".py")], folder)
            expected = py.stdout.strip()
            times = []
            for label, binary in [("drav", args.drav)] + [a.split("=", 1) for a in args.also]:
                s, done = timed([binary], folder)
                got = done.stdout.strip().splitlines()[-1] if done.stdout.strip() else ""
                if done.returncode != 0 or got != expected:
                    if label == "drav":
                        sys.exit(f"{name}: {binary} printed {got!r} (status {done.returncode}), "
                                 f"python {expected!r}\n{done.stderr}")
                    s = None
                times.append(s)
            rows.append((what, times, py_s))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    labels = ["drav"] + [a.split("=", 1)[0] for a in args.also]
    print("| target | " + " | ".join(f"{l}_s" for l in labels) + " | python_s | " +
          " | ".join(f"{l} xPython" for l in labels) + " |")
    print("|---" * (2 * len(labels) + 2) + "|")
    for what, times, py_s in rows:
        cells = [what] + [f"{t:.3f}" if t is not None else "-" for t in times] + [f"{py_s:.3f}"]
        cells += [f"{t / py_s:.2f}" if t is not None else "-" for t in times]
        print("| " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
