#!/usr/bin/env python3
"""Runs `dkgtrace accumulate` as a process and checks one behaviour against computations done here.

Usage: accumulate_process_test.py DKGTRACE CASE [ARGS...]

  two_ways PROGRAM GENERATOR   K = 4: the digests against hashlib over the dumped records, each
                               record against the generator's layout rules and, where the
                               generator's own report holds the entry, against its bytes
  shipped PROGRAM KAT_JSON [K] K (default 8) against the shipped digests; KAT_JSON against the
                               SHA256SUMS beside it
  installed_default KAT_JSON INSTALLED_KAT
                               --check without a file, dkgtrace copied into a tree's bin/:
                               without INSTALLED_KAT (kat/ relative to bin/) there, the source
                               tree's KAT_JSON (agrees); with a copy of KAT_JSON whose n=3 digest
                               is changed there, that copy (differs, status 1)
  dump_failures                a FILE that cannot be opened, and one whose write fails midway
                               (file-size limit): status 2, the path and reason on standard
                               error, nothing on standard output, an existing FILE unchanged
  threads_refused              threads the system refuses (an address-space limit too small for
                               1024 thread stacks): status 2, one line on standard error
  bad_input                    bad arguments: status 2, the reason and the line pointing to
                               the verb's help on standard error, nothing else

Exits 0 when the case holds, 1 with the reason otherwise.
"""
import hashlib
import json
import os
import re
import resource
import subprocess
import sys
import tempfile

from process_case import expect, main


def accumulate(dkgtrace, *args):
    r = subprocess.run([dkgtrace, "accumulate", *args], stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    expect(r.returncode == 0, f"accumulate {' '.join(args)}: status {r.returncode}: {r.stderr!r}")
    return r.stdout.decode()


def parse_digests(stdout):
    """{n: hex} for the "n=N HEX" lines, and the hex of the "all HEX" line."""
    per_n, final = {}, None
    for line in stdout.splitlines():
        key, value = line.split(" ")
        if key == "all":
            final = value
        else:
            expect(key.startswith("n="), f"unexpected line {line!r}")
            per_n[int(key[2:])] = value
    expect(final is not None, "no line \"all HEX\"")
    return per_n, final


def records_of(text):
    """The records of a dump: (entry, its exact text including the line feed)."""
    out, i, dec = [], 0, json.JSONDecoder()
    while i < len(text):
        entry, j = dec.raw_decode(text, i)
        expect(text[j] == "\n", f"record ending at {j} is not followed by a line feed")
        out.append((entry, text[i:j + 1]))
        i = j + 1
    return out


def case_two_ways(dkgtrace, program, generator):
    with tempfile.TemporaryDirectory() as tmp:
        dump_path = os.path.join(tmp, "records")
        per_n, final = parse_digests(accumulate(dkgtrace, program, "--max-n", "4", "--jobs", "2",
                                                "--dump", dump_path))
        with open(dump_path, "rb") as f:
            dump = f.read()
        report_path = os.path.join(tmp, "report.json")
        subprocess.run([generator, report_path], check=True, stderr=subprocess.DEVNULL)
        with open(report_path, encoding="utf-8") as f:
            report = f.read()

    expect(hashlib.sha256(dump).hexdigest() == final, "all: not the SHA-256 of the dump")
    records = records_of(dump.decode("utf-8"))
    order = [(t, n) for n in range(2, 5) for t in range(1, n)]
    expect([(e["t"], e["n"]) for e, _ in records] == order,
           f"order {[(e['t'], e['n']) for e, _ in records]}, expected {order}")
    expect(sorted(per_n) == [2, 3, 4], f"per-n lines for {sorted(per_n)}")
    for n in (2, 3, 4):
        got = hashlib.sha256("".join(r for e, r in records if e["n"] == n).encode()).hexdigest()
        expect(per_n[n] == got, f"n={n}: {per_n[n]}, hashlib gives {got}")
    for entry, text in records:
        # Two-space indentation at the depth of the report's entry list; the values are hex
        # and integers only, so no escaping rule comes into play.
        laid_out = json.dumps(entry, indent=2).replace("\n", "\n    ") + "\n"
        expect(text == laid_out, f"t={entry['t']} n={entry['n']}: layout differs")
        expect(entry["parties"] and len(entry["parties"]) == entry["n"], "party count")
    entry23 = next(r for e, r in records if (e["t"], e["n"]) == (2, 3))
    expect("\n    " + entry23[:-1] + "," in report, "t=2 n=3 is not byte for byte in the report")


def case_shipped(dkgtrace, program, kat_json, k="8"):
    k = int(k)
    per_n, final = parse_digests(accumulate(dkgtrace, program, "--max-n", str(k)))
    with open(kat_json, "rb") as f:
        raw = f.read()
    sums_path = os.path.join(os.path.dirname(kat_json), "SHA256SUMS")
    with open(sums_path, encoding="ascii") as f:
        sums = dict(reversed(line.split()) for line in f if line.strip())
    name = os.path.basename(kat_json)
    expect(sums.get(name) == hashlib.sha256(raw).hexdigest(),
           f"{sums_path} lists {sums.get(name)} for {name}, the file hashes otherwise")
    shipped = json.loads(raw)[program]
    run = next(r for r in shipped["runs"] if r["max_n"] == k)
    expect(run["entries"] == k * (k - 1) // 2, f"shipped entries {run['entries']}")
    expect(final == run["all"], f"all {final}, shipped {run['all']}")
    for n in range(2, k + 1):
        expect(per_n[n] == shipped["per_n"][str(n)], f"n={n}: {per_n[n]}, shipped differs")
    print(f"{program}: K={k} digests equal the shipped ones")


def case_installed_default(dkgtrace, kat_json, installed_kat):
    with tempfile.TemporaryDirectory() as tree:
        program = os.path.join(tree, "bin", "dkgtrace")
        os.makedirs(os.path.dirname(program))
        with open(dkgtrace, "rb") as src, open(program, "wb") as dst:
            dst.write(src.read())
        os.chmod(program, 0o755)

        def check():
            return subprocess.run([program, "accumulate", "feldvec", "--max-n", "3", "--check"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        r = check()
        expect(r.returncode == 0, f"without an installed copy: status {r.returncode}: {r.stderr!r}")
        with open(kat_json, encoding="utf-8") as f:
            doc = json.load(f)
        digest = doc["feldvec"]["per_n"]["3"]
        doc["feldvec"]["per_n"]["3"] = digest[:-1] + ("0" if digest[-1] != "0" else "1")
        installed = os.path.normpath(os.path.join(tree, "bin", installed_kat, "accumulated.json"))
        expect(installed.startswith(tree + os.sep), f"{installed_kat} leaves the tree")
        os.makedirs(os.path.dirname(installed))
        with open(installed, "w", encoding="utf-8") as f:
            json.dump(doc, f)
        r = check()
        expect(r.returncode == 1, f"with a changed installed copy: status {r.returncode}: "
               f"{r.stderr!r}")
        expect(digest.encode() in r.stderr, f"standard error {r.stderr!r} lacks the n=3 digest")
    print("--check without a file takes the installed copy, else the source tree's")


def case_dump_failures(dkgtrace):
    def run(path, limit=None):
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        return subprocess.run([dkgtrace, "accumulate", "feldvec", "--max-n", "4", "--jobs", "2",
                               "--dump", path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, preexec_fn=limited if limit else None)

    def failed(r, want):
        expect(r.returncode == 2, f"{want}: status {r.returncode}: {r.stderr!r}")
        # Each n's line is written when that n is done; the run stops before the last line.
        lines = r.stdout.decode().splitlines()
        expect(all(re.fullmatch(r"n=[0-9]+ [0-9a-f]{64}", x) for x in lines),
               f"{want}: standard output {r.stdout!r}")
        expect(r.stderr == f"dkgtrace accumulate: {want}\n".encode(),
               f"standard error {r.stderr!r}, expected {want!r}")

    with tempfile.TemporaryDirectory() as tmp:
        blocker = os.path.join(tmp, "file")
        with open(blocker, "wb") as f:
            f.write(b"a file, not a directory\n")
        failed(run(os.path.join(blocker, "records")), f"mkdir {blocker}: not a directory")

        # The records of K = 4 are several kilobytes: the limit stops the writes after the first
        # record or two, while the entries still run.
        path = os.path.join(tmp, "records")
        old = b"records of an earlier run\n"
        with open(path, "wb") as f:
            f.write(old)
        failed(run(path, limit=2000), f"write {path}: file too large")
        with open(path, "rb") as f:
            expect(f.read() == old, "FILE changed by a run whose write failed")
        expect(sorted(os.listdir(tmp)) == ["file", "records"],
               f"left beside FILE: {sorted(os.listdir(tmp))}")


def case_threads_refused(dkgtrace):
    def limited():
        # 8 MiB stacks, and room for far fewer than 1024 of them.
        resource.setrlimit(resource.RLIMIT_STACK,
                           (8 << 20, resource.getrlimit(resource.RLIMIT_STACK)[1]))
        resource.setrlimit(resource.RLIMIT_AS, (512 << 20, 512 << 20))
    r = subprocess.run([dkgtrace, "accumulate", "feldvec", "--max-n", "2", "--jobs", "1024"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       preexec_fn=limited)
    expect(r.returncode == 2, f"status {r.returncode}: {r.stderr!r}")
    expect(r.stdout == b"", "wrote to standard output")
    err = r.stderr.decode()
    expect(err.startswith("dkgtrace accumulate: start worker thread ") and " of 1024: " in err
           and err.count("\n") == 1 and err.endswith("\n"), f"standard error {err!r}")


BAD = [
    (["feldvec", "--max-n", "1"], "--max-n must be in 2..64, got 1"),
    (["pedvec", "--max-n", "65"], "--max-n must be in 2..64, got 65"),
    (["feldvec", "--jobs", "0"], "--jobs must be in 1..1024, got 0"),
    (["feldvec", "--jobs", "-3"], "--jobs must be in 1..1024, got -3"),
    (["feldvec", "--jobs", "1025"], "--jobs must be in 1..1024, got 1025"),
    (["feldvec", "--jobs", "2000000000"], "--jobs must be in 1..1024, got 2000000000"),
    (["feldvec", "--jobs", "two"], "--jobs is not a decimal integer: \"two\""),
    (["schnorr"], "unknown program \"schnorr\": feldvec or pedvec"),
    ([], "needs a program: feldvec or pedvec"),
    (["pedvec", "--max-n"], "--max-n needs a value"),
    (["pedvec", "--fast", "1"], "unknown argument \"--fast\""),
]


def case_bad_input(dkgtrace):
    for args, reason in BAD:
        r = subprocess.run([dkgtrace, "accumulate", *args], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        expect(r.returncode == 2, f"{args}: status {r.returncode}")
        expect(r.stdout == b"", f"{args}: wrote to standard output")
        want = f"dkgtrace accumulate: {reason}\nsee dkgtrace accumulate --help\n".encode()
        expect(r.stderr == want, f"{args}: standard error {r.stderr!r}, expected {want!r}")


if __name__ == "__main__":
    sys.exit(main(__doc__, globals()))
