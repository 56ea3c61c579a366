#!/usr/bin/env python3
"""Every relative link of the installed documentation works in the
installed tree: each Markdown link of each installed .md file, outside
code, resolved against that file's folder, names a file or folder that was
installed, and a #fragment names a heading of the Markdown file it points
to (as the heading's anchor is made on the web: lower case, punctuation
dropped, blanks as hyphens). Links with a scheme (https:, mailto:) are not
followed.

    doc_links.py DOC_DIR     e.g. PREFIX/share/doc/drav
"""
import os
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"`[^`]*`")


def prose_lines(path, spans=False):
    """The lines of a Markdown file outside fenced blocks, with code spans
    removed unless `spans`."""
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                fenced = not fenced
                continue
            if not fenced:
                yield number, line if spans else CODE_SPAN.sub("", line)


def anchors(path):
    found, seen = set(), {}
    for _, line in prose_lines(path, spans=True):
        heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not heading:
            continue
        slug = re.sub(r"[^\w\- ]", "", heading.group(1).lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def check(doc_dir):
    problems, checked = [], 0
    for folder, _, files in os.walk(doc_dir):
        for name in sorted(files):
            if not name.endswith(".md"):
                continue
            page = os.path.join(folder, name)
            shown = os.path.relpath(page, doc_dir)
            for number, line in prose_lines(page):
                for target in LINK.findall(line):
                    if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                        continue
                    checked += 1
                    path, _, fragment = target.partition("#")
                    resolved = os.path.normpath(os.path.join(folder, path)) if path else page
                    where = f"{shown}:{number}: {target}"
                    if not os.path.exists(resolved):
                        problems.append(f"{where}: {os.path.relpath(resolved, doc_dir)} is not installed")
                    elif fragment and resolved.endswith(".md") and fragment not in anchors(resolved):
                        problems.append(f"{where}: no heading #{fragment} in {os.path.relpath(resolved, doc_dir)}")
    return problems, checked


def main():
    doc_dir = sys.argv[1]
    if not os.path.isfile(os.path.join(doc_dir, "README.md")):
        sys.exit(f"no README.md in {doc_dir}")
    problems, checked = check(doc_dir)
    for problem in problems:
        print(problem)
    if not checked:
        sys.exit("no relative link found: the check found nothing to check")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
