#!/usr/bin/env python3
"""Every name the interpreter registers in its global scope (the native
built-ins and the colour constants of src/host/registry.cpp) must have an
entry in the language reference: a heading or table row naming it in
backticks.

    builtins_documented.py REGISTRY.cpp REFERENCE.md
"""
import re
import sys


def main():
    registry, reference = sys.argv[1], sys.argv[2]
    with open(registry, encoding="utf-8") as f:
        source = f.read()
    names = re.findall(r'\{\s*"([A-Za-z_][A-Za-z0-9_]*)"\s*,', source)
    with open(reference, encoding="utf-8") as f:
        text = f.read()
    entries = set()
    for line in text.split("\n"):
        if line.startswith("#") or line.startswith("|"):
            entries.update(re.findall(r"`\$?([A-Za-z_][A-Za-z0-9_]*)", line))
    missing = [n for n in names if n not in entries]
    if len(names) < 50:
        print("found only %d registered names in %s" % (len(names), registry))
        return 1
    if missing:
        print("registered but not documented in %s:" % reference)
        for n in missing:
            print("  " + n)
        return 1
    print("%d registered names, all documented" % len(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
