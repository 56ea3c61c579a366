#!/usr/bin/env python3
"""Every registered built-in and colour constant is known to the editor
grammars (the VS Code grammar and the Vim syntax file), and they name no
built-in that is not registered.

    builtins_known.py REGISTRY.cpp GRAMMAR.json VIM_SYNTAX.vim
"""
import json
import re
import sys


def main(registry, grammar, vim):
    text = open(registry, encoding="utf-8").read()
    functions = set(re.findall(r'\{"([A-Za-z0-9_]+)", builtin_', text))
    colours = set(re.findall(r'\{"(__[A-Z]+)", "', text))
    if not functions or not colours:
        print("no built-ins found in %s" % registry)
        return 1
    repo = json.load(open(grammar, encoding="utf-8"))["repository"]
    known = {
        "grammar built-ins": set(re.sub(r"^\(\?<!\[\\w\$\]\)\(\?:|\)\(\?!\\w\)$", "",
                                        repo["builtin-name"]["match"]).split("|")),
        "grammar colours": set(re.sub(r"^\(\?<!\[\\w\$\]\)\(\?:|\)\(\?!\\w\)$", "",
                                      repo["constant"]["match"]).split("|")),
    }
    vim_text = open(vim, encoding="utf-8").read()
    for group, label in (("dravBuiltin", "vim built-ins"), ("dravColour", "vim colours")):
        line = re.search(r"^syn keyword %s (.*)$" % group, vim_text, re.M)
        known[label] = set(line.group(1).split()) if line else set()
    # `list` is also a statement keyword; Vim shows it as one.
    wanted = {
        "grammar built-ins": functions, "grammar colours": colours,
        "vim built-ins": functions - {"list"}, "vim colours": colours,
    }
    failures = 0
    for label, names in wanted.items():
        missing, extra = names - known[label], known[label] - names
        if missing or extra:
            failures += 1
            print("%s: missing %s, not registered %s" % (label, sorted(missing), sorted(extra)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]) if len(sys.argv) == 4 else 2)
