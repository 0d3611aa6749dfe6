#!/usr/bin/env python3
"""Runs dkgtrace as a process against signals, planted links and hostile files.

Usage: hostile_process_test.py DKGTRACE CASE [ARGS...]

  accumulate_interrupted ACC  accumulate --dump stopped by SIGINT, SIGTERM or SIGHUP once it has
                              written a few n= lines: it ends by that signal, the lines written
                              are those of kat/accumulated.json (ACC), FILE is as it was and no
                              temporary file remains
  trace_interrupted           trace OUT stopped by each of those signals while it runs: the same
                              for OUT
  planted_link                every writer (trace OUT, negative OUT, accumulate --dump FILE,
                              prompt DIR) refuses a link planted by another user in a sticky
                              directory that every user may write, as the last component of
                              the path or as a directory of it, and changes nothing (needs
                              root: 77 without)
  deep_nesting                diff of files nested 3*10^4 and 10^5 deep (which once took 3.6 GB
                              and a stack overflow): status 2 and the reason, under a 1 GiB
                              address-space limit (77 in a sanitizer build, whose shadow memory
                              does not fit)

Exits 0 when the case holds, 1 with the reason otherwise, 77 when it cannot run here.
"""
import json
import os
import resource
import signal
import subprocess
import sys
import tempfile
import threading

from process_case import expect, main

SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
SKIP = 77


def listing(d):
    """Every name in d with its bytes."""
    out = {}
    for name in sorted(os.listdir(d)):
        with open(os.path.join(d, name), "rb") as f:
            out[name] = f.read()
    return out


def case_accumulate_interrupted(dkgtrace, shipped):
    with open(shipped) as f:
        per_n = json.load(f)["feldvec"]["per_n"]
    for sig in SIGNALS:
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "records")
            with open(path, "wb") as f:
                f.write(b"records of an earlier run\n")
            before = listing(tmp)
            # K = 64 runs far longer than the test waits: the signal always comes mid-run.
            p = subprocess.Popen([dkgtrace, "accumulate", "feldvec", "--max-n", "64", "--jobs",
                                  "2", "--dump", path], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            # A tool that holds its lines to the end would keep the test waiting for ever: it
            # is stopped (a hang guard, not a measure of speed) and the test fails.
            guard = threading.Timer(600, p.kill)
            guard.start()
            lines = []
            while len(lines) < 4:
                line = p.stdout.readline().decode()
                expect(line, f"{sig.name}: standard output ended after {lines}")
                lines.append(line)
            guard.cancel()
            p.send_signal(sig)
            lines += p.stdout.read().decode().splitlines(keepends=True)
            expect(p.wait() == -sig, f"{sig.name}: exit status {p.returncode}")
            for line in lines:
                n, digest = line.split()
                expect(n.startswith("n=") and per_n[n[2:]] == digest, f"{sig.name}: {line!r}")
            expect(listing(tmp) == before, f"{sig.name}: left {sorted(listing(tmp))}")


def case_trace_interrupted(dkgtrace):
    for sig in SIGNALS:
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "trace.json")
            with open(path, "wb") as f:
                f.write(b"an earlier trace\n")
            before = listing(tmp)
            p = subprocess.Popen([dkgtrace, "trace", "pedvec", "40", "41", path],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            # OUT's temporary file is made before the run: the signal comes while it exists.
            while len(os.listdir(tmp)) < 2 and p.poll() is None:
                pass
            p.send_signal(sig)
            expect(p.wait() == -sig, f"{sig.name}: exit status {p.returncode}")
            expect(listing(tmp) == before, f"{sig.name}: left {sorted(listing(tmp))}")


def case_planted_link(dkgtrace):
    if os.geteuid() != 0:
        print("planted_link: skipped: giving a link to another user needs root")
        sys.exit(SKIP)
    with tempfile.TemporaryDirectory() as tmp:
        shared = os.path.join(tmp, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        victim = os.path.join(tmp, "victim")
        with open(victim, "wb") as f:
            f.write(b"the victim's file\n")
        link = os.path.join(shared, "link")
        os.symlink(victim, link)
        os.lchown(link, 65534, 65534)
        for args in (["trace", "feldvec", "2", "3", link], ["negative", "feldvec", link],
                     ["accumulate", "feldvec", "--max-n", "2", "--dump", link]):
            r = subprocess.run([dkgtrace, *args], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            err = r.stderr.decode()
            expect(r.returncode == 2, f"{args[0]}: status {r.returncode}: {err!r}")
            expect("protected-symlinks" in err and err.count("\n") == 1, f"{args[0]}: {err!r}")
            with open(victim, "rb") as f:
                expect(f.read() == b"the victim's file\n", f"{args[0]}: the victim's file changed")
            expect(os.readlink(link) == victim, f"{args[0]}: the link changed")
        # A planted link as a directory of the path, not its last component: nothing is made or
        # replaced where it leads, for a file, for directories still to be made, and for a round.
        victim_dir = os.path.join(tmp, "victim_dir")
        os.mkdir(victim_dir, 0o700)
        with open(os.path.join(victim_dir, "report.json"), "wb") as f:
            f.write(b"the victim's report\n")
        dir_link = os.path.join(shared, "d")
        os.symlink(victim_dir, dir_link)
        os.lchown(dir_link, 65534, 65534)
        for args in (["trace", "feldvec", "2", "3", os.path.join(dir_link, "report.json")],
                     ["negative", "feldvec", os.path.join(dir_link, "new", "deeper", "n.json")],
                     ["prompt", dir_link, "--kinds", "components"],
                     ["prompt", os.path.join(dir_link, "round"), "--kinds", "components"]):
            r = subprocess.run([dkgtrace, *args], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            err = r.stderr.decode()
            expect(r.returncode == 2, f"{args[:2]}: status {r.returncode}: {err!r}")
            expect("protected-symlinks" in err, f"{args[:2]}: {err!r}")
            expect(sorted(os.listdir(victim_dir)) == ["report.json"],
                   f"{args[:2]}: the victim's directory now holds {os.listdir(victim_dir)}")
            with open(os.path.join(victim_dir, "report.json"), "rb") as f:
                expect(f.read() == b"the victim's report\n", f"{args[:2]}: the report changed")


def case_deep_nesting(dkgtrace):
    with open(dkgtrace, "rb") as f:
        if b"__asan_init" in f.read():
            print("deep_nesting: skipped: a sanitizer's shadow memory needs more address space")
            sys.exit(SKIP)

    def limited():
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
    with tempfile.TemporaryDirectory() as tmp:
        for depth in (30000, 100000):
            path = os.path.join(tmp, f"deep{depth}.json")
            with open(path, "w") as f:
                f.write('{"n_ring": 256, "x": ' + "[" * depth + "]" * depth + "}")
            r = subprocess.run([dkgtrace, "diff", "feldvec", path], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               preexec_fn=limited)
            err = r.stderr.decode()
            expect(r.returncode == 2, f"depth {depth}: status {r.returncode}: {err[:300]!r}")
            expect("nested more than 64 deep" in err, f"depth {depth}: {err[:300]!r}")
            expect(r.stdout == b"", f"depth {depth}: standard output {r.stdout[:200]!r}")


if __name__ == "__main__":
    sys.exit(main(__doc__, globals()))
