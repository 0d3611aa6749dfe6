#!/usr/bin/env python3
"""Re-runs every search for unlucky keys of kat/components/ at the small bound its file states
(check), with kat-components search BOUND, and compares what it finds with the file.

usage: check_component_searches.py KAT_DIR KAT_COMPONENTS
"""

import json
import os
import subprocess
import sys


def checks(kat_dir):
    """(search name, bound, expected result text) for every search the files state."""
    out = []
    with open(os.path.join(kat_dir, "components", "uniform-sampler.json"), encoding="utf-8") as f:
        for t in json.load(f)["tests"]:
            c = t["input"].get("search", {}).get("check")
            if c is None:
                continue
            if t["name"] == "most_rejected":
                out.append((t["name"], c["bound"], f"{c['counter']} {c['rejected']}"))
            else:
                out.append((t["name"], c["bound"], " ".join(map(str, c["counters"]))))
    with open(os.path.join(kat_dir, "components", "gaussian-sampler.json"), encoding="utf-8") as f:
        for t in json.load(f)["tests"]:
            search = t["input"].get("search", {})
            if "slots_hex" in t["input"]:
                # A scan of slot pairs, not of counters: the same at every bound.
                u = int.from_bytes(bytes.fromhex(t["input"]["slots_hex"][0])[:4], "little")
                w = int.from_bytes(bytes.fromhex(t["input"]["slots_hex"][1]), "little")
                out.append((f"{search['variant']}_wedge_slots", 1, f"0x{u:08x} 0x{w:016x}"))
            c = search.get("check")
            if c is not None:
                # The variant searches print as the variant and what differs (walk, values).
                name = t["name"].removeprefix("first_coefficient_").removeprefix("variant_")
                out.append((name, c["bound"], " ".join(map(str, c["counters"]))))
    return out


def main():
    kat_dir, program = sys.argv[1:3]
    wanted = checks(kat_dir)
    if len(wanted) < 18:
        print(f"only {len(wanted)} searches found in the files")
        return 1
    found = {}
    for bound in sorted({b for _, b, _ in wanted}):
        run = subprocess.run([program, "search", str(bound)], capture_output=True, text=True,
                             check=True)
        for line in run.stdout.splitlines():
            name, result, seconds = line.split("\t")
            found[(name, bound)] = (result, seconds)
    failed = 0
    for name, bound, want in wanted:
        got, seconds = found.get((name, bound), (None, "-"))
        if got != want:
            failed += 1
            print(f"{name} below {bound}: found {got!r}, the file says {want!r}")
        else:
            print(f"{name} below {bound}: as the file says ({seconds})")
    print(f"{len(wanted) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
