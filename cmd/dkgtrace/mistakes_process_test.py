#!/usr/bin/env python3
"""The catalogue of tools/mistakes.py run through a conformance round: the round is answered once
honestly (every test must pass), then once per mistake, with tools/reproduce.py --mistake NAME
answering only the request files the mistake can change, one at a time from the lowest (the
component files, the report entries, the negative tests, the accumulated digests) until one
fails; every other file keeps its honest response. dkgtrace validate judges each.

It fails when a mistake passes that is neither marked equivalent nor waiting for vectors
(`needs`), when the first failure, in the lowest failing file, does not name the mistake's block,
when an equivalent mistake is caught (its reason is wrong), or when a mistake cannot be planted
or its adapter stops. It ends with the kill table: per block, how many mistakes each level
catches first.

usage: mistakes_process_test.py DKGTRACE REPRODUCE WORK_DIR [--jobs J] [--only NAME,...]
"""

import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import time

MAX_N = "5"


def load_catalogue(reproduce):
    sys.path.insert(0, os.path.dirname(os.path.abspath(reproduce)))
    import mistakes
    return mistakes


def run(cmd, timeout=300):
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return -1, "", f"timed out after {timeout} s"
    return p.returncode, p.stdout, p.stderr


def fail(msg):
    print("FAILED: " + msg)
    sys.exit(1)


def link(source, target):
    """A hard link, so that readers which take regular files alone read it, or a copy."""
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)


def answer(reproduce, directory, names, round_dir, mistake=None):
    """The adapter on the request files NAMES of ROUND_DIR alone, writing DIRECTORY/responses/:
    (status, standard error)."""
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(os.path.join(directory, "requests"))
    for name in names:
        link(os.path.join(round_dir, "requests", name), os.path.join(directory, "requests", name))
    cmd = [sys.executable, reproduce] + (["--mistake", mistake] if mistake else [])
    rc, _, err = run(cmd + ["--answer", directory])
    return rc, err


def failures(out):
    """validate's failed tests by file: {file: [(path, line and its look-at line)]}."""
    found, current, last = collections.defaultdict(list), None, None
    for line in out.splitlines():
        m = re.match(r"\s*(\S+\.json): \d+ passed, \d+ failed", line)
        if m:
            current = m.group(1)
            continue
        m = re.match(r"\s*tc_id \d+: (.*)$", line)
        if m and current:
            path = m.group(1).split(": got ")[0]
            last = [path, line.strip()]
            found[current].append(last)
        elif last is not None and line.strip().startswith("look at:"):
            last[1] += " / " + line.strip()
            last = None
    return found


def judge(dkgtrace, round_dir, directory, answered):
    """validate on the honest round with the responses of the files in ANSWERED (a directory of
    responses) in place of the honest ones: (status, output)."""
    shutil.rmtree(directory, ignore_errors=True)
    for root, dirs, files in os.walk(round_dir):
        here = os.path.join(directory, os.path.relpath(root, round_dir))
        os.makedirs(here)
        for name in files:
            mine = os.path.join(answered, name)
            if os.path.basename(root) == "responses" and os.path.exists(mine):
                link(mine, os.path.join(here, name))
            else:
                link(os.path.join(root, name), os.path.join(here, name))
    rc, out, err = run([dkgtrace, "validate", directory])
    return rc, out + err


def try_mistake(cat, m, levels, new_files, dkgtrace, reproduce, round_dir, work):
    """Answers the files mistake M can change one at a time, lowest first, until validate fails:
    (level or None, file, path, text, seconds), or an error text. A file passing means none
    below it failed, so the first one to fail is the lowest failing file. Component files the
    catalogue does not know yet (NEW_FILES) are answered for every mistake."""
    files = (m.files or cat.BLOCKS[m.block][0]) + new_files
    start = time.monotonic()
    base = os.path.join(work, m.name)
    answered = os.path.join(base, "answered")
    os.makedirs(answered, exist_ok=True)
    try:
        for level, level_files in levels:
            for name in (f for f in level_files if f in files):
                directory = os.path.join(base, name)
                rc, err = answer(reproduce, directory, [name], round_dir, m.name)
                if rc != 0:
                    return f"the adapter with the mistake: status {rc}: {err.strip()[-600:]}"
                shutil.move(os.path.join(directory, "responses", name), answered)
                rc, out = judge(dkgtrace, round_dir, os.path.join(base, "judge"), answered)
                if rc not in (0, 1):
                    return f"validate: status {rc}\n{out[-600:]}"
                found = failures(out)
                if rc == 1 and not found.get(name):
                    return f"validate failed and names no test of {name}:\n{out[-600:]}"
                if found.get(name):
                    path, text = found[name][0]
                    return level, name, path, text, time.monotonic() - start
        return None, None, None, None, time.monotonic() - start
    finally:
        shutil.rmtree(base, ignore_errors=True)


def verdict(cat, m, result):
    """(ok, text) for one mistake's outcome."""
    if isinstance(result, str):
        return False, "ERROR " + result
    level, name, path, text, seconds = result
    if level is None:
        if m.equivalent:
            return True, "equivalent, passes"
        if m.needs:
            return True, f"passes; needs {m.needs}"
        return False, "FAIL: passes every test"
    where = f"{name}: {path}"
    named = re.search(cat.BLOCKS[m.block][1], where) is not None
    if m.equivalent:
        return False, f"FAIL: marked equivalent, but caught at {level}: {text}"
    if m.needs:
        return True, (f"caught at {level}{'' if named else ', not at its block'} "
                      f"(marked as needing {m.needs}): {text}")
    if not named:
        return False, f"FAIL: caught at {level}, but the first failure names another block: {text}"
    return True, f"caught at {level}: {text}"


def main():
    args = sys.argv[1:]
    jobs, only = 4, None
    if "--jobs" in args:
        i = args.index("--jobs")
        jobs = int(args[i + 1])
        del args[i:i + 2]
    if "--only" in args:
        i = args.index("--only")
        only = set(args[i + 1].split(","))
        del args[i:i + 2]
    dkgtrace, reproduce, work = args
    cat = load_catalogue(reproduce)

    # Every mistake plants, and compiles, before anything runs.
    with open(reproduce, encoding="utf-8") as f:
        source = f.read()
    for m in cat.MISTAKES:
        if m.block not in cat.BLOCKS:
            fail(f"mistake {m.name}: no block {m.block!r}")
        try:
            compile(cat.plant(m.name, source), m.name, "exec")
        except (ValueError, SyntaxError) as e:
            fail(str(e))
    if len({m.name for m in cat.MISTAKES}) != len(cat.MISTAKES):
        fail("two mistakes of one name")
    chosen = [m for m in cat.MISTAKES if only is None or m.name in only]

    shutil.rmtree(work, ignore_errors=True)
    round_dir = os.path.join(work, "round")
    rc, _, err = run([dkgtrace, "prompt", round_dir, "--max-n", MAX_N, "--jobs", str(jobs)])
    if rc != 0:
        fail(f"prompt: status {rc}: {err}")
    names = sorted(os.listdir(os.path.join(round_dir, "requests")))
    known = cat.COMPONENTS + cat.REPORTS + cat.NEGATIVES + cat.ACCUMULATED
    missing = [n for n in known if n not in names]
    new_files = [n for n in names if n not in known and n.startswith("components-")]
    other = [n for n in names if n not in known + new_files]
    if missing or other:
        fail(f"the round's request files are not the catalogue's: {missing} missing, {other} "
             "of no level")
    levels = [(level, files + (new_files if level == "component" else []))
              for level, files in cat.LEVELS]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        honest = list(pool.map(lambda n: (n, answer(reproduce, os.path.join(work, "honest", n),
                                                    [n], round_dir)), names))
    os.makedirs(os.path.join(round_dir, "responses"))
    for name, (rc, err) in honest:
        if rc != 0:
            fail(f"the honest adapter on {name}: status {rc}: {err}")
        shutil.move(os.path.join(work, "honest", name, "responses", name),
                    os.path.join(round_dir, "responses"))
    shutil.rmtree(os.path.join(work, "honest"))
    rc, out, err = run([dkgtrace, "validate", round_dir])
    if rc != 0:
        fail(f"the honest round: validate status {rc}\n{out}{err}")
    print(f"the honest round at --max-n {MAX_N}: every test passed")

    # The mistakes that run every level first, as they take longest.
    order = sorted(chosen, key=lambda m: not (m.needs or m.equivalent or m.block in
                                              ("round 2", "accumulated")))
    mistakes_dir = os.path.join(work, "mistakes")
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = {m.name: pool.submit(try_mistake, cat, m, levels, new_files, dkgtrace,
                                       reproduce, round_dir, mistakes_dir) for m in order}
        results = {name: f.result() for name, f in futures.items()}

    bad, kills = 0, collections.defaultdict(collections.Counter)
    levels = [level for level, _ in cat.LEVELS]
    if new_files:
        print(f"component files the catalogue does not know, answered for every mistake: "
              f"{', '.join(new_files)}")
    for m in chosen:
        ok, text = verdict(cat, m, results[m.name])
        bad += not ok
        r = results[m.name]
        column = ("equivalent" if m.equivalent else "needs" if m.needs and r[0] is None
                  else "passes" if isinstance(r, str) or r[0] is None else r[0])
        kills[m.block][column] += 1
        seconds = "" if isinstance(r, str) else f" ({r[4]:.0f} s)"
        print(f"{m.name} [{m.block}]{seconds}: {text}")

    columns = levels + ["needs", "equivalent", "passes"]
    print("\nfirst caught at, by block: " + ", ".join(columns))
    for block in cat.BLOCKS:
        if kills[block]:
            print(f"  {block}: " + ", ".join(str(kills[block][c]) for c in columns))
    total = collections.Counter()
    for c in kills.values():
        total.update(c)
    print("  all: " + ", ".join(str(total[c]) for c in columns))
    if bad:
        fail(f"{bad} of {len(chosen)} mistakes not caught as they should be")
    print(f"{len(chosen)} mistakes: each caught at its block, equivalent, or waiting for vectors")


if __name__ == "__main__":
    main()
