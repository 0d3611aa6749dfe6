#!/usr/bin/env python3
"""Runs feldvec or pedvec as a process and checks one behaviour of its command line.

Usage: run_program_test.py PROGRAM_NAME PROGRAM_PATH CASE [CHECK_REPORT | VERSION]

PROGRAM_NAME is feldvec or pedvec, PROGRAM_PATH the built binary, CASE one of the functions in
CASES below; check_report takes the checker's path, version the project's version. Every case runs in a fresh temporary directory. Exits 0 when the case holds and 1
with the reason otherwise. The expected texts, paths and modes are written out here, not taken
from the programs' sources.
"""
import errno
import json
import os
import stat
import subprocess
import sys
import tempfile

DEFAULT_PATHS = {
    "feldvec": "../../../korvcpp/crypto/tandrel/test/kat/dkg_kat.json",
    "pedvec": "../../../korvcpp/crypto/mirel/dkg2/test/kat/dkg2_kat.json",
}
RUN_PLAN = [(2, 3), (3, 5), (5, 7), (7, 11)]
PROGRESS = "".join(f"running t={t} n={n} ...\n" for t, n in RUN_PLAN).encode()


class Failure(Exception):
    pass


def expect(cond, what):
    if not cond:
        raise Failure(what)


def run(prog, args, cwd, umask=0o022):
    return subprocess.run([prog, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          preexec_fn=lambda: os.umask(umask))


def run_ok(prog, args, cwd, umask=0o022):
    p = run(prog, args, cwd, umask)
    expect(p.returncode == 0, f"exit status {p.returncode}, stderr:\n{p.stderr.decode(errors='replace')}")
    return p


def read(path):
    with open(path, "rb") as f:
        return f.read()


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def tree(root):
    """Every path below root, relative to it."""
    out = set()
    for d, dirs, files in os.walk(root):
        for name in dirs + files:
            out.add(os.path.relpath(os.path.join(d, name), root))
    return out


def expect_failure_stderr(p, path, text=None):
    """Exit 1 after all progress lines, then one line naming the path, and no confirmation."""
    err = p.stderr.decode(errors="replace")
    expect(p.returncode == 1, f"exit status {p.returncode}, want 1; stderr:\n{err}")
    expect(p.stderr.startswith(PROGRESS), f"progress lines missing:\n{err}")
    rest = p.stderr[len(PROGRESS):].decode(errors="replace")
    expect(rest.endswith("\n") and rest.count("\n") == 1, f"want one error line, got {rest!r}")
    expect(path in rest, f"error line does not name {path!r}: {rest!r}")
    expect("wrote" not in rest, f"failure reported as written: {rest!r}")
    if text is not None:
        expect(text.lower() in rest.lower(), f"error line lacks {text!r}: {rest!r}")


# --- cases -------------------------------------------------------------------------------------

def case_output(name, prog, tmp):
    """Progress, confirmation and the first 256 bytes of the report, and the report's shape."""
    path = os.path.join(tmp, "report.json")
    p = run_ok(prog, [path], tmp)
    data = read(path)
    expect(len(data) > 256, f"report is only {len(data)} bytes")
    want = PROGRESS + f"wrote {path}\n".encode() + data[:256] + b"\n"
    expect(p.stderr == want, f"stderr differs:\n got {p.stderr!r}\nwant {want!r}")
    expect(p.stdout == b"", f"unexpected standard output {p.stdout[:200]!r}")
    expect(data.endswith(b"}\n"), "report does not end with '}' and a line feed")
    report = json.loads(data)
    entries = report["entries"]
    expect([(e["t"], e["n"]) for e in entries] == RUN_PLAN, "entries are not the run plan")
    for e in entries:
        expect(len(e["parties"]) == e["n"], f"entry t={e['t']}: wrong number of parties")
        for i, party in enumerate(e["parties"]):
            expect(party["party_id"] == i, f"entry t={e['t']}: party {i} out of order")
            expect(len(party["commits_hash_hex"]) == e["t"], "wrong number of commit hashes")
            expect(len(party["shares_hash_hex"]) == e["n"], "wrong number of share hashes")
            if name == "pedvec":
                expect(len(party["blinds_hash_hex"]) == e["n"], "wrong number of blind hashes")


def case_default_path(name, prog, tmp):
    """No argument: the built-in path relative to the working directory, parents created."""
    cwd = os.path.join(tmp, "a", "b", "c")
    os.makedirs(cwd)
    rel = DEFAULT_PATHS[name]
    p = run_ok(prog, [], cwd, umask=0o022)
    expect(f"wrote {rel}\n".encode() in p.stderr, f"confirmation does not name {rel!r}")
    target = os.path.normpath(os.path.join(cwd, rel))
    expect(os.path.isfile(target), f"no report at {target}")
    expect(mode(target) == 0o644, f"report mode {mode(target):o}, want 644")
    d = os.path.dirname(target)
    while d != tmp:
        expect(mode(d) == 0o755, f"directory {d} has mode {mode(d):o}, want 755")
        d = os.path.dirname(d)


def case_modes_before_umask(name, prog, tmp):
    """Under umask 0 the created directories are exactly 0755 and the file exactly 0644."""
    path = os.path.join(tmp, "new", "deeper", "report.json")
    run_ok(prog, [path], tmp, umask=0)
    expect(mode(path) == 0o644, f"report mode {mode(path):o}, want 644")
    for d in (os.path.join(tmp, "new"), os.path.join(tmp, "new", "deeper")):
        expect(mode(d) == 0o755, f"directory {d} has mode {mode(d):o}, want 755")


def case_first_argument_only(name, prog, tmp):
    first, second = os.path.join(tmp, "first.json"), os.path.join(tmp, "second.json")
    p = run_ok(prog, [first, second, "third"], tmp)
    expect(tree(tmp) == {"first.json"}, f"files written: {sorted(tree(tmp))}")
    expect(f"wrote {first}\n".encode() in p.stderr, "confirmation does not name the first path")


def case_truncates_existing(name, prog, tmp):
    """A longer file at the path is replaced completely, and its mode is kept."""
    fresh, old = os.path.join(tmp, "fresh.json"), os.path.join(tmp, "old.json")
    run_ok(prog, [fresh], tmp)
    want = read(fresh)
    with open(old, "wb") as f:
        f.write(b"x" * (len(want) * 3))
    os.chmod(old, 0o600)
    run_ok(prog, [old], tmp)
    expect(read(old) == want, f"{len(read(old))} bytes after overwrite, want the {len(want)} of a fresh run")
    expect(mode(old) == 0o600, f"mode of the existing file changed to {mode(old):o}")


def case_repeatable(name, prog, tmp):
    path = os.path.join(tmp, "report.json")
    run_ok(prog, [path], tmp)
    first = read(path)
    os.unlink(path)
    run_ok(prog, [path], os.path.dirname(tmp))  # another working directory too
    expect(read(path) == first, "two runs gave different reports")


def case_dev_full(name, prog, tmp):
    p = run(prog, ["/dev/full"], tmp)
    expect_failure_stderr(p, "/dev/full", os.strerror(errno.ENOSPC))
    expect(tree(tmp) == set(), f"files left behind: {sorted(tree(tmp))}")


def case_unwritable_path(name, prog, tmp):
    """A parent that is a regular file, and a path that is a directory: status 1, nothing written."""
    plain = os.path.join(tmp, "plain")
    with open(plain, "wb") as f:
        f.write(b"keep")
    os.mkdir(os.path.join(tmp, "dir"))
    before = tree(tmp)
    for path in (os.path.join(plain, "report.json"), os.path.join(plain, "sub", "report.json"),
                 os.path.join(tmp, "dir")):
        p = run(prog, [path], tmp)
        expect_failure_stderr(p, plain if path.startswith(plain) else path)
        expect(tree(tmp) == before, f"{path}: tree changed to {sorted(tree(tmp))}")
    expect(read(plain) == b"keep", "the regular file was changed")


def case_help(name, prog, tmp):
    """--help and -h: the usage on standard output and status 0, no report even at the default path,
    status 1 when standard output cannot be written; near misses are report paths."""
    cwd = os.path.join(tmp, "a", "b", "c")
    os.makedirs(cwd)
    before = tree(tmp)
    for arg in ("--help", "-h"):
        p = run(prog, [arg], cwd)
        out = p.stdout.decode(errors="replace")
        expect(p.returncode == 0, f"{arg}: exit status {p.returncode}")
        expect(p.stderr == b"", f"{arg}: standard error {p.stderr[:200]!r}")
        expect(tree(tmp) == before, f"{arg}: files written: {sorted(tree(tmp) - before)}")
        expect(out.startswith(f"usage: {name} [REPORT]\n"), f"{arg}: usage line missing:\n{out}")
        expect(DEFAULT_PATHS[name] in out, f"{arg}: default path not shown:\n{out}")
        statuses = {line.split()[0] for line in out.splitlines() if line[:1] == " " and line.split()}
        expect({"0", "1", "2"} <= statuses, f"{arg}: exit statuses 0, 1 and 2 not listed:\n{out}")
        with open("/dev/full", "wb") as full:
            q = subprocess.run([prog, arg], cwd=cwd, stdin=subprocess.DEVNULL, stdout=full,
                               stderr=subprocess.PIPE)
        expect(q.returncode == 1, f"{arg} to a full standard output: exit status {q.returncode}")
    for arg in ("-help", "--help=1", "--versions"):
        run_ok(prog, [arg], tmp)
        expect(os.path.isfile(os.path.join(tmp, arg)), f"{arg}: no report written under that name")


def case_version(name, prog, tmp, version):
    """--version: "<name> <version>" on standard output, status 0, nothing else written."""
    p = run(prog, ["--version"], tmp)
    expect(p.returncode == 0, f"exit status {p.returncode}")
    expect(p.stdout == f"{name} {version}\n".encode(), f"standard output {p.stdout!r}")
    expect(p.stderr == b"", f"standard error {p.stderr[:200]!r}")
    expect(tree(tmp) == set(), f"files written: {sorted(tree(tmp))}")


def case_check_report(name, prog, tmp, checker):
    path = os.path.join(tmp, "report.json")
    run_ok(prog, [path], tmp)
    c = subprocess.run([sys.executable, checker, name, path], stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    sys.stdout.write(c.stdout.decode(errors="replace"))
    expect(c.returncode == 0, f"check-report exit status {c.returncode}")


CASES = {n[len("case_"):]: f for n, f in globals().items() if n.startswith("case_")}


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[1] not in DEFAULT_PATHS or sys.argv[3] not in CASES:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        print("cases: " + " ".join(CASES), file=sys.stderr)
        return 2
    name, prog, case = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    extra = sys.argv[4:]
    with tempfile.TemporaryDirectory(prefix=f"{name}-{case}-") as tmp:
        tmp = os.path.realpath(tmp)
        try:
            CASES[case](name, prog, tmp, *extra)
        except Failure as f:
            print(f"{name} {case}: FAILED: {f}", file=sys.stderr)
            return 1
    print(f"{name} {case}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
