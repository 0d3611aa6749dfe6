#!/usr/bin/env python3
"""Every command block of the tree's Markdown files, run as it is written.

usage: docs_commands_test.py SOURCE_DIR BUILD_DIR WORK_DIR

The blocks are taken out of the files mechanically, so that the test follows the docs:

- a block fenced as ```sh runs, each in one bash that stops at its first failing line, from the
  top of a copy of the tracked files in WORK_DIR/tree, in the order of the files (README.md
  first, then the others by path); the first block that builds makes the fresh build tree
  build/ that the later ones use. A block that appears in several files runs once.
- a line that runs ctest is not run: it would run this test inside itself. .ci/run runs the
  README's, exactly as written.
- a block fenced as ```sh timing (benchmarks and timings, minutes each) is checked, not run: the
  program that each line starts must be an executable file, in BUILD_DIR for a path under
  build/, in the copy otherwise.

Each file of the copy has the mode that git stores for it, so that a script stored without its
run bit fails here as it fails for someone who cloned the tree. WORK_DIR is emptied first and
removed when every block passed.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys

FENCE = re.compile(r"^```(.*)$")


def tracked_files(source):
    """(path, mode) of every tracked file; the tree as it is when it is not a git checkout."""
    try:
        out = subprocess.run(["git", "-C", source, "ls-files", "-s", "-z"], check=True,
                             capture_output=True).stdout
    except (OSError, subprocess.CalledProcessError):
        out = None
    if out is None:
        found = []
        for top, dirs, files in os.walk(source):
            rel_top = os.path.relpath(top, source)
            dirs[:] = [d for d in dirs if not (rel_top == "." and (d.startswith("build")
                                                                  or d == ".git"))]
            for f in files:
                path = os.path.normpath(os.path.join(rel_top, f))
                found.append((path, "100755" if os.access(os.path.join(top, f), os.X_OK)
                              else "100644"))
        return found
    found = []
    for record in out.decode().split("\0"):
        if record:
            meta, path = record.split("\t", 1)
            found.append((path, meta.split()[0]))
    return found


def copy_tree(source, dest):
    for path, mode in tracked_files(source):
        src, dst = os.path.join(source, path), os.path.join(dest, path)
        if not os.path.lexists(src):
            continue  # deleted in the working tree
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        if mode == "120000":
            os.symlink(os.readlink(src), dst)
        else:
            shutil.copyfile(src, dst)
            os.chmod(dst, 0o755 if mode == "100755" else 0o644)


def blocks(text):
    """(info, first line number, lines) of every fenced block."""
    found, info, start, body = [], None, 0, []
    for number, line in enumerate(text.splitlines(), 1):
        m = FENCE.match(line)
        if info is None and m:
            info, start, body = m.group(1).strip(), number + 1, []
        elif info is not None and line.startswith("```"):
            found.append((info, start, body))
            info = None
        elif info is not None:
            body.append(line)
    return found


def markdown_files(tree):
    files = sorted(os.path.relpath(os.path.join(top, f), tree)
                   for top, _, names in os.walk(tree) for f in names if f.endswith(".md"))
    return sorted(files, key=lambda p: (p != "README.md", p))


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    source, build, work = (os.path.abspath(a) for a in sys.argv[1:])
    shutil.rmtree(work, ignore_errors=True)
    tree = os.path.join(work, "tree")
    copy_tree(source, tree)

    env = dict(os.environ)
    env["OMP_THREAD_LIMIT"] = "4"  # nproc prints at most 4: the builds share the machine
    failures, run, checked, seen = [], 0, 0, set()
    for md in markdown_files(tree):
        with open(os.path.join(tree, md), encoding="utf-8") as f:
            found = blocks(f.read())
        for info, start, body in found:
            where = f"{md}:{start}"
            if info == "sh timing":
                for offset, line in enumerate(body):
                    words = shlex.split(line, comments=True)
                    if not words:
                        continue
                    program = words[0]
                    path = (os.path.join(build, program[len("build/"):])
                            if program.startswith("build/") else os.path.join(tree, program))
                    checked += 1
                    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
                        failures.append(f"{md}:{start + offset}: {program} is not an "
                                        f"executable file ({path})")
                continue
            if info != "sh":
                continue
            lines = [l for l in body if not re.search(r"(^|[\s;&|])ctest\s", l)]
            script = "\n".join(lines)
            if not script.strip() or script in seen:
                continue
            seen.add(script)
            run += 1
            print(f"--- {where}", flush=True)
            for line in lines:
                print(f"$ {line}", flush=True)
            p = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", script], cwd=tree, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            tail = p.stdout.decode(errors="replace").splitlines()[-30:]
            if p.returncode != 0:
                print("\n".join(tail))
                failures.append(f"{where}: the block ended with status {p.returncode}")
    print(f"{run} command blocks run, {checked} timing lines checked")
    if failures:
        for f in failures:
            print("FAILED: " + f, file=sys.stderr)
        print(f"the tree and its build are kept in {work}", file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
