#!/usr/bin/env python3
"""A conformance round as a newcomer runs it, end to end: dkgtrace prompt writes the request
files, tools/reproduce.py --answer (which never links the library) writes the responses, and
dkgtrace validate must pass every test. Then faults planted in those answers, one of each kind,
must be named by validate, each with exactly its test and value, and nothing else.

usage: conformance_process_test.py round DKGTRACE REPRODUCE KAT_DIR DIR
       conformance_process_test.py faults DKGTRACE DIR WORK_DIR
"""

import copy
import json
import os
import re
import shutil
import subprocess
import sys

from jsonschema import Draft202012Validator

# The kinds the adapter answers, and the largest n of the report entries and configurations.
KINDS = "report,negative,accumulated,components"
MAX_N = "4"


def run(cmd):
    p = subprocess.run(cmd, capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def fail(msg):
    print("FAILED: " + msg)
    sys.exit(1)


def check_schemas(kat_dir, directory):
    schema = {k: Draft202012Validator(load(os.path.join(kat_dir, "schema", f"conformance-{k}.schema.json")))
              for k in ("request", "response")}
    for sub, which in (("requests", "request"), ("expected", "response"), ("responses", "response")):
        for name in sorted(os.listdir(os.path.join(directory, sub))):
            errors = list(schema[which].iter_errors(load(os.path.join(directory, sub, name))))
            if errors:
                fail(f"{sub}/{name} against conformance-{which}.schema.json: {errors[0].message[:300]}")
            print(f"{sub}/{name}: valid against conformance-{which}.schema.json")


def check_no_leak(directory):
    """No expected hash, digest or seed of a test stands as a value in its request file."""
    for name in sorted(os.listdir(os.path.join(directory, "expected"))):
        # Its own request: the component files draw from the reports' keys (a party seed is the
        # Gaussian sampler's input there), so another kind's request may hold a report's seed.
        with open(os.path.join(directory, "requests", name), encoding="utf-8") as f:
            requests = f.read()
        answers = set()

        def collect(v, key=""):
            if isinstance(v, dict):
                for k, x in v.items():
                    collect(x, k)
            elif isinstance(v, list):
                for x in v:
                    collect(x, key)
            elif isinstance(v, str) and re.search(r"sha256|hash|digest|seed|^per_n$|^all$", key):
                answers.add(v)

        collect(load(os.path.join(directory, "expected", name))["tests"])
        leaked = [h for h in answers if f'"{h}"' in requests]
        if leaked:
            fail(f"expected/{name}: {len(leaked)} answers stand in its request, e.g. {leaked[0]}")
        print(f"expected/{name}: none of its {len(answers)} hashes is in its request")


def check_shipped_digests(kat_dir, directory):
    """The expected per-n digests are the shipped ones of kat/accumulated.json."""
    shipped = load(os.path.join(kat_dir, "accumulated.json"))
    request = {t["tc_id"]: t for t in load(os.path.join(directory, "requests", "accumulated.json"))["tests"]}
    for t in load(os.path.join(directory, "expected", "accumulated.json"))["tests"]:
        r = request[t["tc_id"]]
        if "n" in r and shipped[r["program"]]["per_n"][str(r["n"])] != t["per_n"]:
            fail(f"expected/accumulated.json tc_id {t['tc_id']}: not kat/accumulated.json's digest")
    print("expected/accumulated.json: every per_n digest is kat/accumulated.json's")


def round_test(dkgtrace, reproduce, kat_dir, directory):
    shutil.rmtree(directory, ignore_errors=True)
    rc, out, err = run([dkgtrace, "prompt", directory, "--kinds", KINDS, "--max-n", MAX_N])
    if rc != 0:
        fail(f"prompt: status {rc}: {err}")
    print(out, end="")
    check_no_leak(directory)
    check_shipped_digests(kat_dir, directory)
    rc, out, err = run([sys.executable, reproduce, "--answer", directory])
    print(out, end="")
    if rc != 0:
        fail(f"the adapter: status {rc}: {err}")
    check_schemas(kat_dir, directory)
    rc, out, err = run([dkgtrace, "validate", directory])
    print(out, end="")
    if rc != 0 or not re.search(r"^result: \d+ passed, 0 failed, 0 missing$", out, re.M):
        fail(f"validate: status {rc}: {err}")
    print("every test passed")


def faults_test(dkgtrace, directory, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    responses = {n: load(os.path.join(directory, "responses", n))
                 for n in os.listdir(os.path.join(directory, "responses"))}

    def planted(name, changes, status, expect_lines, expect_missing=(), extra=None):
        d = os.path.join(work, name)
        shutil.copytree(os.path.join(directory, "expected"), os.path.join(d, "expected"))
        os.makedirs(os.path.join(d, "responses"))
        docs = copy.deepcopy(responses)
        for change in changes:
            change(docs)
        for n, doc in docs.items():
            with open(os.path.join(d, "responses", n), "w", encoding="utf-8") as f:
                f.write(json.dumps(doc) if extra is None or n != extra[0] else extra[1])
        rc, out, err = run([dkgtrace, "validate", d])
        if rc != status:
            fail(f"{name}: status {rc}, expected {status}\n{out}{err}")
        named = [l.strip() for l in out.splitlines() if re.match(r"\s+tc_id \d+: ", l)]
        if sorted(named) != sorted(expect_lines):
            fail(f"{name}: validate names\n  " + "\n  ".join(named) + "\nexpected\n  " +
                 "\n  ".join(expect_lines))
        for line in expect_missing:
            if line not in out:
                fail(f"{name}: no line {line!r} in\n{out}")
        print(f"{name}: status {rc}, names exactly the planted faults")
        return out, err

    def test(doc_name, pick):
        return next(t for t in responses[doc_name]["tests"] if pick(t))

    # A wrong word of a report hash: the first hex digit of party 1's share hash for party 2.
    rep = responses["feldvec-report.json"]["tests"][0]
    good = rep["parties"][1]["shares_hash_hex"][2]
    bad = ("1" if good[0] != "1" else "2") + good[1:]

    def wrong_hash(docs):
        docs["feldvec-report.json"]["tests"][0]["parties"][1]["shares_hash_hex"][2] = bad

    # A wrong verdict: an invalid test answered valid.
    verdict = test("feldvec-negative.json", lambda t: t["result"] == "invalid")

    def wrong_verdict(docs):
        for t in docs["feldvec-negative.json"]["tests"]:
            if t["tc_id"] == verdict["tc_id"]:
                t["result"], t["blamed_sender"] = "valid", None

    # A wrong blamed sender: the next sender blamed instead.
    blame = test("pedvec-negative.json", lambda t: t["result"] == "invalid" and t["blamed_sender"] > 0)

    def wrong_blame(docs):
        for t in docs["pedvec-negative.json"]["tests"]:
            if t["tc_id"] == blame["tc_id"]:
                t["blamed_sender"] = blame["blamed_sender"] - 1

    # A wrong digest of the accumulated configurations.
    acc = test("accumulated.json", lambda t: "per_n" in t)
    acc_bad = "0" * 64

    def wrong_digest(docs):
        for t in docs["accumulated.json"]["tests"]:
            if t["tc_id"] == acc["tc_id"]:
                t["per_n"] = acc_bad

    # A wrong word: one word of a transform's output.
    ntt_test = responses["components-ntt.json"]["tests"][-1]
    word = ntt_test["forward"][5]

    def wrong_word(docs):
        for t in docs["components-ntt.json"]["tests"]:
            if t["tc_id"] == ntt_test["tc_id"]:
                t["forward"][5] = word ^ 1

    # A wrong secret of one subset of receivers in a test of every receiver at once.
    multi = test("pedvec-negative.json", lambda t: "subsets" in t)
    secret = multi["subsets"][1]["secret_sha256"]
    secret_bad = "f" * 64

    def wrong_secret(docs):
        for t in docs["pedvec-negative.json"]["tests"]:
            if t["tc_id"] == multi["tc_id"]:
                t["subsets"][1]["secret_sha256"] = secret_bad

    # A missing test.
    gone = responses["pedvec-negative.json"]["tests"][-1]["tc_id"]

    def missing(docs):
        docs["pedvec-negative.json"]["tests"] = [
            t for t in docs["pedvec-negative.json"]["tests"] if t["tc_id"] != gone]

    named = [
        f'tc_id 1: parties/1/shares_hash_hex/2: got "{bad}", expected "{good}"',
        f'tc_id {verdict["tc_id"]}: result: got "valid", expected "invalid"',
        f'tc_id {blame["tc_id"]}: blamed_sender: got {blame["blamed_sender"] - 1}, '
        f'expected {blame["blamed_sender"]}',
        f'tc_id {acc["tc_id"]}: per_n: got "{acc_bad}", expected "{acc["per_n"]}"',
        f'tc_id {ntt_test["tc_id"]}: forward/5: got {word ^ 1}, expected {word}',
        f'tc_id {multi["tc_id"]}: subsets/1/secret_sha256: got "{secret_bad}", expected "{secret}"',
    ]
    faults = [wrong_hash, wrong_verdict, wrong_blame, wrong_digest, wrong_word, wrong_secret, missing]
    out, _ = planted("all_faults", faults, 1, named, [f"missing: tc_id {gone}"])
    # Where to look: the trace path of the report member, the negative vector's test.
    for want in ("dkgtrace trace feldvec 2 3, at parties/1/shares_wire_hex/2",
                 f"kat/feldvec-negative.json tc_id {verdict['tc_id']} (t=",
                 f"kat/pedvec-negative.json tc_id {blame['tc_id']} (t=",
                 f"kat/components/ntt.json tc_id {ntt_test['tc_id']} ("):
        if want not in out:
            fail(f"all_faults: no {want!r} in\n{out}")

    # Only a missing test: partial, status 3.
    planted("only_missing", [missing], 3, [], [f"missing: tc_id {gone}"])
    # A tc_id the request has not: a difference, status 1.

    def unknown(docs):
        docs["accumulated.json"]["tests"].append({"tc_id": 99999, "per_n": acc_bad})

    planted("unknown_id", [unknown], 1, [], ["answers a tc_id the request has not: 99999"])
    # A response file that is not valid JSON (a key twice): unreadable, status 2.
    _, err = planted("unreadable", [], 2, [], ["unreadable: responses/accumulated.json"],
                     ("accumulated.json", '{"kind": "accumulated", "kind": "accumulated", "tests": []}'))
    if "cannot be read" not in err:
        fail(f"unreadable: standard error says {err!r}")
    print("every planted fault named")


def main():
    mode = sys.argv[1]
    if mode == "round":
        round_test(*sys.argv[2:6])
    elif mode == "faults":
        faults_test(*sys.argv[2:5])
    else:
        fail(f"unknown mode {mode}")


if __name__ == "__main__":
    main()
