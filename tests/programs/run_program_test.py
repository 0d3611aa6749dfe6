#!/usr/bin/env python3
"""Runs feldvec or pedvec as a process and checks one behaviour of its command line.

Usage: run_program_test.py PROGRAM_NAME PROGRAM_PATH CASE [EXTRA]

PROGRAM_NAME is feldvec or pedvec, PROGRAM_PATH the built binary, CASE one of the functions in
CASES below; EXTRA is the checker's path for check_report, the project's version for version and
the dkgtrace binary for trace_write_failures. Every case runs in a fresh temporary directory. Exits 0
when the case holds, 77 when it cannot run here, and 1 with the reason otherwise. The expected
texts, paths and modes are written out here, not taken from the programs' sources.
"""
import errno
import json
import os
import resource
import shutil
import signal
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


# Far below every report's length, so that each write of one is cut short.
FILE_SIZE_LIMIT = 8192
SKIP = 77


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def expect(cond, what):
    if not cond:
        raise Failure(what)


def run(prog, args, cwd, umask=0o022, limits=(), stdout=subprocess.PIPE):
    """limits: (resource, value) pairs set in the child, soft and hard alike. The child starts
    with SIGXFSZ at its default action (subprocess restores it), as from a shell."""
    def child():
        os.umask(umask)
        for kind, value in limits:
            resource.setrlimit(kind, (value, value))
    return subprocess.run([prog, *args], cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, preexec_fn=child)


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


def fresh_report(prog, tmp):
    """The path and bytes of a report written by an ordinary run."""
    path = os.path.join(tmp, "fresh.json")
    run_ok(prog, [path], tmp)
    return path, read(path)


def snapshot(root):
    """Every path below root with what it is: a link's text, or a file's bytes and mode."""
    out = {}
    for rel in tree(root):
        full = os.path.join(root, rel)
        if os.path.islink(full):
            out[rel] = ("link", os.readlink(full))
        elif os.path.isdir(full):
            out[rel] = ("dir", mode(full))
        else:
            out[rel] = ("file", read(full), mode(full))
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
    """A parent that is a regular file, a path that is a directory, and (unless root) a file
    without write permission: status 1, nothing written."""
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
    if os.geteuid() != 0:  # root may write any file
        os.chmod(plain, 0o444)
        p = run(prog, [plain], tmp)
        expect_failure_stderr(p, plain, os.strerror(errno.EACCES))
        expect(read(plain) == b"keep" and tree(tmp) == before, "a read-only file was replaced")


def case_failed_write_keeps_report(name, prog, tmp):
    """A write cut short by the file-size limit: status 1 naming the path, and what stood at the
    path (a report, nothing, a link to a report) is exactly as before, with no file added."""
    old = os.path.join(tmp, "old.json")
    run_ok(prog, [old], tmp)
    os.symlink("old.json", os.path.join(tmp, "link.json"))
    for path in (old, os.path.join(tmp, "new.json"), os.path.join(tmp, "link.json")):
        before = snapshot(tmp)
        p = run(prog, [path], tmp, limits=[(resource.RLIMIT_FSIZE, FILE_SIZE_LIMIT)])
        expect(p.returncode >= 0, f"{path}: killed by signal {-p.returncode}")
        expect_failure_stderr(p, path, os.strerror(errno.EFBIG))
        after = snapshot(tmp)
        expect(after == before, f"{path}: directory changed: now {sorted(after)}")


def case_full_filesystem_keeps_report(name, prog, tmp):
    """A file system holding a shorter report, with room for neither a second copy nor the new
    report in its place: status 1 naming the path, and the old report survives whole."""
    namespace = ["unshare", "--user", "--map-root-user", "--mount"]
    if shutil.which("unshare") is None or subprocess.run(
            namespace + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
        raise Skip("no user and mount namespace can be made here for a small file system")
    fresh, fresh_bytes = fresh_report(prog, tmp)
    report = json.loads(fresh_bytes)
    report["entries"] = report["entries"][:1]
    old = os.path.join(tmp, "old.json")
    with open(old, "wb") as f:
        f.write(json.dumps(report, indent=2, ensure_ascii=False).encode() + b"\n")
    def pages(n):
        return (n + 4095) // 4096
    size = 4096 * (pages(os.path.getsize(old)) + pages(os.path.getsize(fresh)) // 2)
    expect(size < os.path.getsize(fresh), "the shorter report is not short enough")
    mnt, kept, listing = (os.path.join(tmp, n) for n in ("small", "kept", "listing"))
    os.mkdir(mnt)
    script = ('mount -t tmpfs -o size="$2" tmpfs "$1" || exit 99; cp "$3" "$1/report.json"; '
              '"$4" "$1/report.json"; s=$?; cp "$1/report.json" "$5"; ls -A "$1" > "$6"; exit $s')
    path = os.path.join(mnt, "report.json")
    p = subprocess.run(namespace + ["sh", "-c", script, "sh", mnt, str(size), old, prog, kept,
                                    listing],
                       cwd=tmp, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    if p.returncode == 99:
        raise Skip("tmpfs cannot be mounted in the namespace: " + p.stderr.decode(errors="replace"))
    expect_failure_stderr(p, path, os.strerror(errno.ENOSPC))
    expect(read(kept) == read(old), "the report on the full file system was changed")
    expect(read(listing) == b"report.json\n", f"files left: {read(listing)!r}")


def case_link_stays_a_link(name, prog, tmp):
    """A symbolic link is followed: the file it leads to is replaced and keeps its mode, a
    dangling one gets a new 0644 file at its target, and the link itself stays as it was."""
    _, want = fresh_report(prog, tmp)
    store = os.path.join(tmp, "store")
    os.mkdir(store)
    # link name, link text, target below tmp, mode of an existing target (None: none there)
    rows = [
        ("rel.json", "store/a.json", "store/a.json", 0o600),
        ("abs.json", os.path.join(store, "b.json"), "store/b.json", 0o640),
        ("dangling.json", "store/c.json", "store/c.json", None),
        ("chain.json", "rel2.json", "store/d.json", 0o604),
    ]
    os.symlink("store/d.json", os.path.join(tmp, "rel2.json"))
    for link, text, target, old_mode in rows:
        if old_mode is not None:
            with open(os.path.join(tmp, target), "wb") as f:
                f.write(b"x" * (3 * len(want)))
            os.chmod(os.path.join(tmp, target), old_mode)
        os.symlink(text, os.path.join(tmp, link))
    expected = snapshot(tmp)
    for link, text, target, old_mode in rows:
        run_ok(prog, [os.path.join(tmp, link)], tmp, umask=0o022)
        expected[target] = ("file", want, 0o644 if old_mode is None else old_mode)
        got = snapshot(tmp)
        expect(got.get(link) == ("link", text), f"{link} is no longer the link to {text!r}")
        expect(got == expected, f"{link}: tree differs: {sorted(set(got) ^ set(expected))} "
                                f"or contents/modes of {target}")


def case_replaced_file_keeps_owner(name, prog, tmp):
    """A replaced file keeps its owner, group and mode, set-id bits too (a change of owner
    clears them). Only root may give a file to another user, so the case needs root."""
    if os.geteuid() != 0:
        raise Skip("not root: no file can be given to another user")
    _, want = fresh_report(prog, tmp)
    path = os.path.join(tmp, "old.json")
    for uid, gid, old_mode in [(1234, 1234, 0o664), (1234, 0, 0o640), (0, 1234, 0o6755)]:
        with open(path, "wb") as f:
            f.write(b"old")
        os.chown(path, uid, gid)
        os.chmod(path, old_mode)
        run_ok(prog, [path], tmp)
        st = os.stat(path)
        got = (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode))
        expect(got == (uid, gid, old_mode),
               f"owner, group, mode {got[0]}:{got[1]} {got[2]:o}, want {uid}:{gid} {old_mode:o}")
        expect(read(path) == want, f"{uid}:{gid} {old_mode:o}: not the report")
        expect(tree(tmp) == {"fresh.json", "old.json"}, f"files left: {sorted(tree(tmp))}")


def case_other_users_file_written_in_place(name, prog, tmp):
    """A file of another user that this one may write through its group cannot be given to its
    owner again after a rename, so it is written in place: owner, group and mode stay."""
    if os.geteuid() != 0:
        raise Skip("not root: no second user to run as")
    other = {"user": 1234, "group": 1234, "extra_groups": []}
    os.chmod(tmp, 0o777)
    reach = subprocess.run(["/bin/sh", "-c", 'test -x "$0" && test -w "$1"', prog, tmp], **other)
    if reach.returncode != 0:
        raise Skip("the program or the directory is out of a second user's reach here")
    _, want = fresh_report(prog, tmp)
    path = os.path.join(tmp, "shared.json")
    with open(path, "wb") as f:
        f.write(b"old")
    os.chown(path, 1235, 1234)
    os.chmod(path, 0o664)
    p = subprocess.run([prog, path], cwd=tmp, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, **other)
    expect(p.returncode == 0, f"exit status {p.returncode}, stderr:\n{p.stderr.decode(errors='replace')}")
    st = os.stat(path)
    got = (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode))
    expect(got == (1235, 1234, 0o664), f"owner, group, mode {got[0]}:{got[1]} {got[2]:o}")
    expect(read(path) == want, "not the report")
    expect(tree(tmp) == {"fresh.json", "shared.json"}, f"files left: {sorted(tree(tmp))}")


def case_hard_link_kept(name, prog, tmp):
    """A file with a second hard link, named directly or through a symbolic link, is written in
    place: both names still lead to one file, with its mode, which holds the report."""
    _, want = fresh_report(prog, tmp)
    a, b = os.path.join(tmp, "a.json"), os.path.join(tmp, "b.json")
    os.symlink("b.json", os.path.join(tmp, "link.json"))
    for path in (a, os.path.join(tmp, "link.json")):
        for n in (a, b):
            if os.path.exists(n):
                os.unlink(n)
        with open(a, "wb") as f:
            f.write(b"x" * (3 * len(want)))
        os.chmod(a, 0o604)
        os.link(a, b)
        inode = os.stat(a).st_ino
        run_ok(prog, [path], tmp)
        for n in (a, b):
            st = os.stat(n)
            expect(st.st_ino == inode and st.st_nlink == 2,
                   f"{path}: {n} is no longer a link to the one file")
            expect(stat.S_IMODE(st.st_mode) == 0o604, f"{path}: mode of {n} {mode(n):o}")
            expect(read(n) == want, f"{path}: {n} holds {len(read(n))} bytes, not the report")
        expect(tree(tmp) == {"fresh.json", "a.json", "b.json", "link.json"},
               f"{path}: files left: {sorted(tree(tmp))}")


def case_report_to_pipe(name, prog, tmp):
    """/dev/stdout as the path, standard output a pipe: the pipe carries the whole report, which
    is written in place and not read back (that would take bytes from the pipe)."""
    _, want = fresh_report(prog, tmp)
    p = run_ok(prog, ["/dev/stdout"], tmp)
    expect(p.stdout == want,
           f"pipe carried {len(p.stdout)} bytes, want the {len(want)} of the report")
    expect(p.stderr == PROGRESS + b"wrote /dev/stdout\n", f"stderr: {p.stderr[-300:]!r}")


def case_report_to_open_file(name, prog, tmp):
    """Paths that lead to standard output, a file opened for append that already holds a line:
    the report is added after that line through the descriptor, not renamed over the file,
    and not read back (the file's start is not the report's)."""
    _, want = fresh_report(prog, tmp)
    os.symlink("/dev/stdout", os.path.join(tmp, "out.json"))
    log = os.path.join(tmp, "log.txt")
    for path in ("/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", os.path.join(tmp, "out.json")):
        with open(log, "wb") as f:
            f.write(b"before\n")
        with open(log, "ab") as f:
            p = run(prog, [path], tmp, stdout=f)
        err = p.stderr.decode(errors="replace")
        expect(p.returncode == 0, f"{path}: exit status {p.returncode}, stderr:\n{err}")
        got = read(log)
        expect(got == b"before\n" + want,
               f"{path}: the file holds {len(got)} bytes starting {got[:20]!r}, want "
               f"b'before\\n' and the {len(want)} of the report")
        expect(p.stderr == PROGRESS + f"wrote {path}\n".encode(), f"{path}: stderr {err[-300:]!r}")
        expect(tree(tmp) == {"fresh.json", "out.json", "log.txt"},
               f"{path}: files left: {sorted(tree(tmp))}")


def sanitized(prog):
    """An AddressSanitizer build, told by the build (DKGVEC_SANITIZE) or seen in the binary:
    its shadow memory cannot live under an address-space limit."""
    if os.environ.get("DKGVEC_SANITIZE", "").upper() in ("1", "ON", "TRUE", "YES"):
        return True
    return b"__asan_init" in read(prog)


def case_out_of_memory(name, prog, tmp):
    """Address-space limits rising from too little to load the program to enough to finish:
    every run that gets as far as the program's own code ends with status 2 and one line
    after the progress lines, never a signal, and the report at the path is kept; at least
    one of them says "out of memory"."""
    if sanitized(prog):
        raise Skip("sanitizer build")
    path = os.path.join(tmp, "report.json")
    run_ok(prog, [path], tmp)
    before = snapshot(tmp)
    saw_out_of_memory = False
    limit = 4 << 20
    while True:
        p = run(prog, [path], tmp, limits=[(resource.RLIMIT_AS, limit)])
        err = p.stderr.decode(errors="replace")
        expect(p.returncode >= 0, f"limit {limit}: killed by signal {-p.returncode}:\n{err}")
        if p.returncode == 0:
            break
        lines = err.splitlines(keepends=True)
        ours = err == "out of memory\n" or err.startswith("running t=")
        if ours:
            expect(p.returncode == 2, f"limit {limit}: status {p.returncode}, want 2:\n{err}")
            expect(PROGRESS.decode().startswith("".join(lines[:-1])) and
                   not lines[-1].startswith("running t="),
                   f"limit {limit}: want the progress lines and one message:\n{err}")
            saw_out_of_memory |= lines[-1] == "out of memory\n"
        # Otherwise the loader or a library's initialiser failed before the program's code ran.
        expect(snapshot(tmp) == before, f"limit {limit}: the report was changed")
        limit += 256 << 10
        expect(limit < 1 << 30, "not done within 1 GiB of address space")
    expect(saw_out_of_memory, "no run said \"out of memory\"")


def case_trace_write_failures(name, prog, tmp, dkgtrace):
    """dkgtrace trace: standard output or OUT that cannot take the trace gives status 2 (not done)
    with a message naming it, an OUT that held a file keeps it, and /dev/full stays a device."""
    out = os.path.join(tmp, "trace.json")
    with open(out, "wb") as f:
        f.write(b"an older trace\n")
    args = ["trace", name, "2", "3"]
    fsize = [(resource.RLIMIT_FSIZE, FILE_SIZE_LIMIT)]
    rows = [  # extra arguments, standard output, limits, named, errno
        ([], "/dev/full", [], "standard output", errno.ENOSPC),
        ([], os.path.join(tmp, "stdout.json"), fsize, "standard output", errno.EFBIG),
        ([out], None, fsize, out, errno.EFBIG),
        (["/dev/full"], None, [], "/dev/full", errno.ENOSPC),
    ]
    for extra, stdout_path, limits, named, err_no in rows:
        if stdout_path is None:
            p = run(dkgtrace, args + extra, tmp, limits=limits)
        else:
            with open(stdout_path, "wb") as f:
                p = run(dkgtrace, args + extra, tmp, limits=limits, stdout=f)
        err = p.stderr.decode(errors="replace")
        what = f"{' '.join(args + extra)} > {stdout_path}"
        expect(p.returncode == 2, f"{what}: status {p.returncode}, want 2:\n{err}")
        last = err.splitlines()[-1] if err else ""
        expect(named in last and os.strerror(err_no).lower() in last.lower(),
               f"{what}: last line {last!r} does not name {named!r} with {os.strerror(err_no)!r}")
        # A device is written in place: a file renamed over /dev/full would destroy it.
        dev = os.lstat("/dev/full")
        expect(stat.S_ISCHR(dev.st_mode) and dev.st_rdev == os.makedev(1, 7),
               f"{what}: /dev/full is no longer the character device 1, 7")
    expect(read(out) == b"an older trace\n", "OUT was changed by the failed write")
    expect(tree(tmp) == {"trace.json", "stdout.json"}, f"files left: {sorted(tree(tmp))}")


# A stand-in for fsync that sends the process the signal named by DKGVEC_TEST_SIGNAL: the
# program is stopped exactly while its temporary file exists, as when killed during its sync.
FSYNC_SIGNAL_SHIM = r"""
#include <signal.h>
#include <stdlib.h>
int fsync(int fd) {
  (void)fd;
  raise(atoi(getenv("DKGVEC_TEST_SIGNAL")));
  return 0;
}
"""


# Stand-ins for open and write that note, for the temporary file beside the report, the mode it
# is created with and, before each write, its mode and size, in the file DKGVEC_TEST_NOTES.
MODE_NOTES_SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
static void note(const char* what, unsigned mode, long size) {
  FILE* f = fopen(getenv("DKGVEC_TEST_NOTES"), "a");
  if (f) fprintf(f, "%s %o %ld\n", what, mode, size), fclose(f);
}
static int temporary(const char* path) { return strstr(path, ".tmp") != NULL; }
int open(const char* path, int flags, ...) {
  static int (*real)(const char*, int, ...);
  if (!real) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  unsigned mode = 0;
  if (flags & O_CREAT) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, unsigned);
    va_end(ap);
  }
  if ((flags & O_CREAT) && temporary(path)) note("create", mode, (flags & O_EXCL) ? 1 : 0);
  return real(path, flags, mode);
}
ssize_t write(int fd, const void* b, size_t n) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  char link[64], name[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t k = readlink(link, name, sizeof name - 1);
  struct stat st;
  if (k > 0 && (name[k] = 0, temporary(name)) && fstat(fd, &st) == 0)
    note("write", st.st_mode & 07777, (long)st.st_size);
  return real(fd, b, n);
}
"""


def shim(prog, tmp, source=FSYNC_SIGNAL_SHIM):
    """The stand-in built as a shared library, or Skip where it cannot be preloaded."""
    if sanitized(prog):
        raise Skip("a sanitizer's runtime must be the first library loaded")
    cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if cc is None:
        raise Skip("no C compiler to build the fsync stand-in")
    src, lib = os.path.join(tmp, "shim.c"), os.path.join(tmp, "shim.so")
    with open(src, "w") as f:
        f.write(source)
    subprocess.run([cc, "-shared", "-fPIC", "-o", lib, src, "-ldl"], check=True)
    os.unlink(src)
    return lib


def case_signal_during_sync(name, prog, tmp):
    """SIGINT, SIGTERM or SIGHUP while the report's temporary file is being synced: the program
    ends by that signal, the temporary file is gone, and what stood at the path (a report, or
    nothing) is as before."""
    lib = shim(prog, tmp)
    work = os.path.join(tmp, "work")
    os.mkdir(work)
    old = os.path.join(work, "old.json")
    with open(old, "wb") as f:
        f.write(b"an earlier report\n")
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        for path in (old, os.path.join(work, "new.json")):
            before = snapshot(work)
            env = dict(os.environ, LD_PRELOAD=lib, DKGVEC_TEST_SIGNAL=str(int(sig)))
            p = subprocess.run([prog, path], cwd=work, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            expect(p.returncode == -sig, f"{sig.name}, {path}: exit status {p.returncode}")
            after = snapshot(work)
            expect(after == before, f"{sig.name}, {path}: directory changed: now {sorted(after)}")


def case_temporary_file_modes(name, prog, tmp):
    """The temporary file is created with O_EXCL and mode 0600, and has its final mode before its
    first byte: 0644 less the umask for a new report, the replaced report's mode otherwise."""
    lib = shim(prog, tmp, MODE_NOTES_SHIM)
    work = os.path.join(tmp, "work")
    os.mkdir(work)
    notes = os.path.join(tmp, "notes")
    cases = [("new.json", None, 0o022, 0o644), ("new.json", None, 0o077, 0o600),
             ("private.json", 0o600, 0o022, 0o600), ("shared.json", 0o664, 0o077, 0o664)]
    for rel, old_mode, umask, final in cases:
        path = os.path.join(work, rel)
        if os.path.exists(path):
            os.unlink(path)
        if old_mode is not None:
            with open(path, "wb") as f:
                f.write(b"an earlier report\n")
            os.chmod(path, old_mode)
        if os.path.exists(notes):
            os.unlink(notes)
        env = dict(os.environ, LD_PRELOAD=lib, DKGVEC_TEST_NOTES=notes)
        p = subprocess.run([prog, path], cwd=work, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                           preexec_fn=lambda u=umask: os.umask(u))
        expect(p.returncode == 0, f"{rel}: exit status {p.returncode}")
        with open(notes) as f:
            lines = [line.split() for line in f]
        expect(lines and lines[0] == ["create", "600", "1"], f"{rel}: created as {lines[:1]}")
        writes = [x for x in lines if x[0] == "write"]
        expect(writes and writes[0][2] == "0", f"{rel}: first write at size {writes[:1]}")
        expect(all(int(x[1], 8) == final for x in writes),
               f"{rel}: modes while written {sorted({x[1] for x in writes})}, want {final:o}")
        expect(mode(path) == final, f"{rel}: mode {mode(path):o}, want {final:o}")


def case_closed_standard_error(name, prog, tmp):
    """Standard error closed by its reader before the program writes (`2>&1 | head -2`): the
    progress is lost, the report is written whole, status 0."""
    _, want = fresh_report(prog, tmp)
    path = os.path.join(tmp, "report.json")
    p = subprocess.Popen([prog, path], cwd=tmp, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    p.stderr.close()
    expect(p.wait() == 0, f"exit status {p.returncode}")
    expect(read(path) == want, "the report differs from an ordinary run's")


def case_failed_write_removes_made_directories(name, prog, tmp):
    """A write that fails after the program made the report's missing directories: those it
    made are removed again, the directories that were there stay."""
    os.mkdir(os.path.join(tmp, "kept"))
    for rel in ("a/b/c/report.json", "kept/d/e/report.json"):
        before = snapshot(tmp)
        path = os.path.join(tmp, rel)
        p = run(prog, [path], tmp, limits=[(resource.RLIMIT_FSIZE, FILE_SIZE_LIMIT)])
        expect_failure_stderr(p, path, os.strerror(errno.EFBIG))
        after = snapshot(tmp)
        expect(after == before, f"{rel}: directory changed: now {sorted(after)}")


def case_planted_link_refused(name, prog, tmp):
    """A symbolic link in a sticky directory every user may write (as /tmp), owned by another
    user who does not own the directory, is not followed: status 1 with the reason, the link and
    the file it names untouched, whether that file exists or not. A link of this user, or of
    the directory's owner, is followed as anywhere else."""
    if os.geteuid() != 0:
        raise Skip("giving a link to another user needs root")
    other = 65534  # nobody
    shared = os.path.join(tmp, "shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    target = os.path.join(tmp, "victim.json")
    with open(target, "wb") as f:
        f.write(b"the victim's file\n")
    for link, to in (("planted", target), ("dangling", os.path.join(tmp, "new.json"))):
        path = os.path.join(shared, link)
        os.symlink(to, path)
        os.lchown(path, other, other)
        before = snapshot(tmp)
        p = run(prog, [path], tmp)
        expect_failure_stderr(p, path, "protected-symlinks")
        expect(snapshot(tmp) == before, f"{link}: changed: now {sorted(snapshot(tmp))}")
    # Followed: the caller's own link there, and the directory owner's link in its directory.
    own = os.path.join(shared, "own")
    os.symlink(target, own)
    run_ok(prog, [own], tmp)
    expect(read(target).startswith(b"{"), "the caller's own link was not followed")
    owned = os.path.join(tmp, "owned")
    os.mkdir(owned)
    os.chmod(owned, 0o1777)
    os.chown(owned, other, other)
    link = os.path.join(owned, "link")
    os.symlink(os.path.join(tmp, "second.json"), link)
    os.lchown(link, other, other)
    run_ok(prog, [link], tmp)
    expect(os.path.isfile(os.path.join(tmp, "second.json")),
           "the directory owner's link was not followed")


def case_help(name, prog, tmp):
    """--help and -h: the usage on standard output and status 0, no report even at the default path,
    status 2 and the reason when standard output cannot be written, as dkgtrace; near misses are
    report paths."""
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
        expect(q.returncode == 2, f"{arg} to a full standard output: exit status {q.returncode}")
        expect(q.stderr == f"{name}: write standard output: {os.strerror(errno.ENOSPC)}\n".encode(),
               f"{arg} to a full standard output: standard error {q.stderr!r}")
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
        except Skip as s:
            print(f"{name} {case}: skipped: {s}")
            return SKIP
    print(f"{name} {case}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
