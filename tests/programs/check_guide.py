#!/usr/bin/env python3
"""Checks every worked value of the implementer's guide against the library.

The guide marks each value it shows as  <!-- kat:NAME -->`VALUE`  (an HTML comment, invisible
when rendered, right before an inline code span). guide_values prints "NAME<TAB>VALUE" for
every such name, computed with the library. The check fails when a marked value differs, when
the guide marks a name the program does not know, or when the program computes a value that the
guide no longer shows (so that a removed example is removed on both sides).

usage: check_guide.py GUIDE.md GUIDE_VALUES_PROGRAM
"""

import re
import subprocess
import sys

MARK = re.compile(r"<!--\s*kat:([A-Za-z0-9_]+)\s*-->`([^`]*)`")


def main():
    guide_path, program = sys.argv[1], sys.argv[2]
    with open(guide_path, encoding="utf-8") as f:
        text = f.read()
    shown = {}
    problems = []
    for m in MARK.finditer(text):
        line = text.count("\n", 0, m.start()) + 1
        name, value = m.group(1), m.group(2)
        if name in shown and shown[name][0] != value:
            problems.append(f"line {line}: {name} shown twice with different values")
        shown.setdefault(name, (value, line))
    # A marker that the pattern missed (a typo in it) would silently check nothing.
    loose = text.count("<!-- kat:") + text.count("<!--kat:")
    if loose != len(MARK.findall(text)):
        problems.append("a kat: marker is not followed directly by an inline code span")

    out = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    computed = dict(line.split("\t", 1) for line in out.splitlines() if line)

    for name, (value, line) in sorted(shown.items(), key=lambda kv: kv[1][1]):
        if name not in computed:
            problems.append(f"line {line}: {name}: not a value the library computes")
        elif computed[name] != value:
            problems.append(f"line {line}: {name}:\n  guide:   {value}\n  library: {computed[name]}")
    for name in computed:
        if name not in shown:
            problems.append(f"{name}: computed but not shown in the guide")

    if problems:
        print(f"{guide_path}: {len(problems)} problem(s)")
        for p in problems:
            print("  " + p)
        return 1
    print(f"{guide_path}: all {len(shown)} worked values agree with the library")
    return 0


if __name__ == "__main__":
    sys.exit(main())
