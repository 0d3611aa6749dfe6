#!/usr/bin/env python3
"""Regenerates a shipped file of kat/ with the built program and compares it with kat/.

Fails when a byte differs, naming the first differing member by its path (in file order), or,
when every member agrees, the first differing byte. Also checks the file against kat/SHA256SUMS.

usage: check_kat.py NAME PROGRAM KAT_DIR [ARGUMENT...]
The file is kat/NAME.json, written by PROGRAM ARGUMENT... OUT.
"""

import hashlib
import json
import os
import subprocess
import sys
import tempfile


def pairs(items):
    return ("object", items)


def load(data):
    return json.loads(data.decode("utf-8"), object_pairs_hook=pairs)


def members(v):
    """(name, value) pairs of an object or array, and what its members are called."""
    if isinstance(v, tuple):
        return v[1], "members"
    if isinstance(v, list):
        return [(str(i), x) for i, x in enumerate(v)], "items"
    return None, None


def first_difference(got, want, path):
    """The path of the first member, in file order, whose value differs, or None."""
    g, kind = members(got)
    w, want_kind = members(want)
    if g is None or w is None or kind != want_kind:
        if type(got) is type(want) and got == want:
            return None
        return f"{path.rstrip('/')}: got {json.dumps(got)}, expected {json.dumps(want)}"
    for (gk, gv), (wk, wv) in zip(g, w):
        if gk != wk:
            return f"{path}{gk} (member name; expected {wk})"
        d = first_difference(gv, wv, f"{path}{gk}/")
        if d:
            return d
    if len(g) != len(w):
        return f"{path.rstrip('/') or '(root)'} (has {len(g)} {kind}, expected {len(w)})"
    return None


def check_sums(kat_dir, name):
    with open(os.path.join(kat_dir, "SHA256SUMS"), encoding="ascii") as f:
        sums = dict(reversed(line.split()) for line in f if line.strip())
    with open(os.path.join(kat_dir, name), "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    if sums.get(name) != digest:
        return f"kat/SHA256SUMS lists {sums.get(name)} for {name}, the file hashes to {digest}"
    return None


def main():
    prog, binary, kat_dir = sys.argv[1:4]
    arguments = sys.argv[4:]
    name = f"{prog}.json"
    problem = check_sums(kat_dir, name)
    if problem:
        print(problem)
        return 1
    with open(os.path.join(kat_dir, name), "rb") as f:
        want = f.read()
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, name)
        subprocess.run([binary, *arguments, out], check=True, stderr=subprocess.DEVNULL)
        with open(out, "rb") as f:
            got = f.read()
    if got == want:
        print(f"{prog}: the report is byte-identical with kat/{name} ({len(want)} bytes)")
        return 0
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    print(f"{prog}: the report differs from kat/{name}, first at byte {at}")
    try:
        member = first_difference(load(got), load(want), "")
    except ValueError as e:
        print(f"  the report is not valid JSON: {e}")
        return 1
    if member:
        print(f"  first differing member: {member}")
    else:
        print("  every member agrees: only the text differs (spacing, escapes, number spelling, "
              "final line feed)")
    return 1


if __name__ == "__main__":
    sys.exit(main())
