#!/usr/bin/env python3
"""Runs dkgtrace's command line as a process and checks what every verb does alike.

Usage: cli_process_test.py DKGTRACE CASE [ARGS...]

  help            --help and -h after every verb, wherever they stand among its arguments:
                  that verb's usage on standard output (its synopsis first, the exit statuses
                  last), status 0, nothing on standard error and no file written; the top-level
                  help holds every verb's synopsis and the same exit statuses; a --help that is
                  the value of an option is that value
  bad_arguments   a bad argument of every verb: status 2, nothing on standard output, and on
                  standard error exactly the reason and one line pointing to the verb's help
  full_output     standard output that cannot be written, for every verb and for the helps:
                  status 2 and the reason on standard error
  jobs_affinity   accumulate's default --jobs is the number of processors the process may run
                  on (its affinity mask), not the machine's
  out_of_plan KAT a report of a configuration outside the run plan (the (1, 2) and (2, 4)
                  records of accumulate --dump, one value changed) is compared member by member
                  and the changed member named; KAT is the shipped kat/ folder
  standard_input KAT
                  "-" as GOT or as EXPECTED is standard input: a pipe or a file, a shipped
                  report compared with itself; a report cut short is named as truncated;
                  both "-" is a bad argument

Exits 0 when the case holds, 1 with the reason otherwise.
"""
import json
import os
import subprocess
import sys
import tempfile

from process_case import expect, main


def run(dkgtrace, args, cwd=None, stdout=subprocess.PIPE, preexec_fn=None):
    return subprocess.run([os.path.abspath(dkgtrace), *args], cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, preexec_fn=preexec_fn)


SYNOPSES = {
    "trace": "dkgtrace trace feldvec|pedvec T N [OUT] [--party I] [--no-wire]",
    "diff": "dkgtrace diff feldvec|pedvec GOT.json [EXPECTED.json] [--jobs J]",
    "negative": "dkgtrace negative feldvec|pedvec [OUT]",
    "accumulate": "dkgtrace accumulate feldvec|pedvec [--max-n K] [--jobs J] [--dump FILE] "
                  "[--check [SHIPPED]]",
}

EXIT_STATUSES = "exit status, alike for every verb"

# Arguments around which --help or -h is put: alone, after a program, after everything else.
HELP_PLACES = {
    "trace": [[], ["feldvec"], ["pedvec", "2", "3", "--no-wire"], ["feldvec", "2", "3", "out.json"]],
    "diff": [[], ["feldvec"], ["pedvec", "got.json", "expected.json"],
             ["feldvec", "--jobs", "2"]],
    "negative": [[], ["pedvec"], ["feldvec", "out.json"]],
    "accumulate": [[], ["feldvec"], ["pedvec", "--max-n", "3", "--jobs", "2"]],
}


def case_help(dkgtrace):
    with tempfile.TemporaryDirectory() as tmp:
        for verb, places in HELP_PLACES.items():
            for before in places:
                for flag in ("--help", "-h"):
                    args = [verb, *before, flag]
                    r = run(dkgtrace, args, cwd=tmp)
                    out = r.stdout.decode()
                    what = " ".join(args)
                    expect(r.returncode == 0, f"{what}: status {r.returncode}: {r.stderr!r}")
                    expect(r.stderr == b"", f"{what}: standard error {r.stderr!r}")
                    expect(out.startswith(f"usage: {SYNOPSES[verb]}\n\n{verb}: "),
                           f"{what}: does not start with its own usage:\n{out[:300]}")
                    expect(EXIT_STATUSES in out, f"{what}: no exit statuses:\n{out}")
                    others = [s for v, s in SYNOPSES.items() if v != verb]
                    expect(not any(s in out for s in others), f"{what}: another verb's usage")
                    expect(os.listdir(tmp) == [], f"{what}: wrote {os.listdir(tmp)}")
        for flag in ("--help", "-h"):
            r = run(dkgtrace, [flag])
            out = r.stdout.decode()
            expect(r.returncode == 0 and r.stderr == b"", f"{flag}: status {r.returncode}")
            for verb, synopsis in SYNOPSES.items():
                expect(f"  {synopsis}\n" in out, f"{flag}: no synopsis of {verb}")
                expect(f"\n{verb}: " in out, f"{flag}: no section of {verb}")
            expect(out.count(EXIT_STATUSES) == 1, f"{flag}: exit statuses not once:\n{out}")
        # The value of --dump is a file name, even one spelt like the flag.
        r = run(dkgtrace, ["accumulate", "feldvec", "--max-n", "2", "--dump", "--help"], cwd=tmp)
        expect(r.returncode == 0, f"--dump --help: status {r.returncode}: {r.stderr!r}")
        expect(os.listdir(tmp) == ["--help"], f"--dump --help: files {os.listdir(tmp)}")


# Every bad argument of every verb, with its reason; the verb's pointer follows it.
BAD = [
    ([], "", "no verb given"),
    (["replay"], "", "unknown verb \"replay\""),
    (["trace"], "trace", "trace takes a program, T, N and an optional OUT"),
    (["trace", "feldvec", "2", "3", "a", "b"], "trace",
     "trace takes a program, T, N and an optional OUT"),
    (["trace", "fieldvec", "2", "3"], "trace", "unknown program \"fieldvec\": feldvec or pedvec"),
    (["trace", "feldvec", "two", "3"], "trace", "T is not a decimal integer: \"two\""),
    (["trace", "feldvec", "2", "3x"], "trace", "N is not a decimal integer: \"3x\""),
    (["trace", "pedvec", "3", "3"], "trace", "need 1 <= T < N <= 64, got T=3 N=3"),
    (["trace", "pedvec", "2", "65"], "trace", "need 1 <= T < N <= 64, got T=2 N=65"),
    (["trace", "feldvec", "2", "3", "--party"], "trace", "--party needs a party index"),
    (["trace", "feldvec", "2", "3", "--party", "x"], "trace",
     "--party: not a decimal integer: \"x\""),
    (["trace", "feldvec", "2", "3", "--party", "3"], "trace", "--party 3 is not in 0..2"),
    (["trace", "feldvec", "2", "3", "--wire"], "trace", "unknown option \"--wire\""),
    (["diff"], "diff", "diff takes a program, GOT and an optional EXPECTED"),
    (["diff", "feldvec", "a", "b", "c"], "diff",
     "diff takes a program, GOT and an optional EXPECTED"),
    (["diff", "pedvecs", "a.json"], "diff", "unknown program \"pedvecs\": feldvec or pedvec"),
    (["diff", "feldvec", "a.json", "--jobs"], "diff", "--jobs needs a value"),
    (["diff", "feldvec", "--jobs", "0", "a.json"], "diff", "--jobs must be in 1..1024, got 0"),
    (["diff", "feldvec", "a.json", "--jobs", "+2"], "diff",
     "--jobs is not a decimal integer: \"+2\""),
    (["diff", "feldvec", "--jobs", "2"], "diff",
     "diff takes a program, GOT and an optional EXPECTED"),
    (["negative"], "negative", "negative takes a program and an optional OUT"),
    (["negative", "feldvec", "a", "b"], "negative", "negative takes a program and an optional OUT"),
    (["negative", "dkg"], "negative", "unknown program \"dkg\": feldvec or pedvec"),
    (["accumulate"], "accumulate", "needs a program: feldvec or pedvec"),
    (["accumulate", "schnorr"], "accumulate", "unknown program \"schnorr\": feldvec or pedvec"),
    (["accumulate", "feldvec", "--max-n", "1"], "accumulate", "--max-n must be in 2..64, got 1"),
    (["accumulate", "feldvec", "--jobs", "0"], "accumulate", "--jobs must be in 1..1024, got 0"),
    (["accumulate", "feldvec", "--jobs"], "accumulate", "--jobs needs a value"),
    (["accumulate", "feldvec", "--fast", "1"], "accumulate", "unknown argument \"--fast\""),
]


def case_bad_arguments(dkgtrace):
    with tempfile.TemporaryDirectory() as tmp:
        for args, verb, reason in BAD:
            r = run(dkgtrace, args, cwd=tmp)
            who = f"dkgtrace {verb}" if verb else "dkgtrace"
            want = f"{who}: {reason}\nsee {who} --help\n".encode()
            expect(r.returncode == 2, f"{args}: status {r.returncode}")
            expect(r.stdout == b"", f"{args}: wrote to standard output")
            expect(r.stderr == want, f"{args}: standard error {r.stderr!r}, expected {want!r}")
        expect(os.listdir(tmp) == [], f"files written: {os.listdir(tmp)}")


def case_full_output(dkgtrace):
    with tempfile.TemporaryDirectory() as tmp:
        report = os.path.join(tmp, "report.json")
        with open(report, "w", encoding="utf-8") as f:
            json.dump({"q": 1}, f)
        for args in (["--help"], ["--version"], ["trace", "--help"], ["diff", "-h"],
                     ["trace", "feldvec", "2", "3", "--no-wire"], ["diff", "feldvec", report],
                     ["negative", "feldvec"], ["accumulate", "feldvec", "--max-n", "2"]):
            with open("/dev/full", "wb") as full:
                r = run(dkgtrace, args, stdout=full)
            err = r.stderr.decode(errors="replace")
            expect(r.returncode == 2, f"{args} > /dev/full: status {r.returncode}: {err}")
            expect("standard output" in err, f"{args} > /dev/full: standard error {err!r}")


def case_jobs_affinity(dkgtrace):
    usable = sorted(os.sched_getaffinity(0))
    if len(usable) < 2:
        print("one processor only: the default cannot be told from 1", file=sys.stderr)
        return
    for cpus in ({usable[0]}, set(usable[:2])):
        r = run(dkgtrace, ["accumulate", "pedvec", "--max-n", "2"],
                preexec_fn=lambda cpus=cpus: os.sched_setaffinity(0, cpus))
        err = r.stderr.decode()
        expect(r.returncode == 0, f"{sorted(cpus)}: status {r.returncode}: {err}")
        expect(err.endswith(f" on {len(cpus)} threads\n"),
               f"on processors {sorted(cpus)}: {err!r}, expected {len(cpus)} threads")


def case_out_of_plan(dkgtrace, kat):
    with tempfile.TemporaryDirectory() as tmp:
        dump = os.path.join(tmp, "records")
        r = run(dkgtrace, ["accumulate", "feldvec", "--max-n", "4", "--dump", dump])
        expect(r.returncode == 0, f"accumulate: status {r.returncode}: {r.stderr!r}")
        with open(dump, encoding="utf-8") as f:
            text = f.read()
        records, i, dec = [], 0, json.JSONDecoder()
        while i < len(text):
            entry, i = dec.raw_decode(text, i)
            records.append(entry)
            i += 1
        wanted = [e for e in records if (e["t"], e["n"]) in ((1, 2), (2, 4))]
        expect(len(wanted) == 2, "the dump lacks (1, 2) or (2, 4)")
        with open(os.path.join(kat, "feldvec.json"), encoding="utf-8") as f:
            header = {k: v for k, v in json.load(f).items() if k != "entries"}

        def diff(entries, name):
            path = os.path.join(tmp, name)
            with open(path, "w", encoding="utf-8") as f:
                json.dump({**header, "entries": entries}, f, indent=2)
            return run(dkgtrace, ["diff", "feldvec", path])

        r = diff(wanted, "agrees.json")
        out = r.stdout.decode()
        expect(r.returncode == 3, f"unchanged records: status {r.returncode}:\n{out}{r.stderr!r}")
        expect("with the entries (1, 2), (2, 4) of GOT outside its run plan" in out
               and "no entry of EXPECTED" not in out and "entry order" not in out
               and "result: every value present agrees" in out,
               f"unchanged records:\n{out}")

        # A changed share hash of party 1 in (2, 4): named, with the trace of that entry.
        changed = json.loads(json.dumps(wanted))
        hashes = changed[1]["parties"][1]["shares_hash_hex"]
        hashes[3] = ("0" if hashes[3][0] != "0" else "1") + hashes[3][1:]
        r = diff(changed, "changed.json")
        out = r.stdout.decode()
        expect(r.returncode == 1, f"changed record: status {r.returncode}:\n{out}{r.stderr!r}")
        expect("first differing member: entries/1/parties/1/shares_hash_hex/3\n" in out,
               f"changed record: member not named:\n{out}")
        expect("look first at: dkgtrace trace feldvec 2 4, at parties/1/shares_wire_hex/3" in out,
               f"changed record: trace not named:\n{out}")



def case_standard_input(dkgtrace, kat):
    path = os.path.join(kat, "feldvec.json")
    with open(path, "rb") as f:
        text = f.read()

    def diff(args, data=None, stdin=None):
        return subprocess.run([os.path.abspath(dkgtrace), "diff", "feldvec", *args], input=data,
                              stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    for args in (["-"], ["-", path], [path, "-"]):
        # Through a pipe, and from the file itself as the descriptor.
        with open(path, "rb") as f:
            for r in (diff(args, data=text), diff(args, stdin=f)):
                out = r.stdout.decode()
                expect(r.returncode == 0, f"{args}: status {r.returncode}: {r.stderr!r}")
                side = "GOT" if args[0] == "-" else "EXPECTED"
                expect(f"{side} (standard input) ({len(text)} bytes)" in out
                       and "bytes: identical\n" in out, f"{args}:\n{out}")
    r = diff(["-"], data=text[:1000])
    err = r.stderr.decode()
    expect(r.returncode == 2, f"cut short: status {r.returncode}")
    expect(err.startswith("dkgtrace diff: GOT (standard input) is not valid JSON: truncated: the "
                          "text ends at byte 1000, inside the document; "), f"cut short: {err!r}")
    r = diff(["-", "-"], data=text)
    expect(r.returncode == 2 and r.stdout == b"", f"both -: status {r.returncode}")
    expect(r.stderr == b'dkgtrace diff: GOT and EXPECTED cannot both be standard input ("-")\n'
           b"see dkgtrace diff --help\n", f"both -: {r.stderr!r}")


if __name__ == "__main__":
    sys.exit(main(__doc__, globals()))
