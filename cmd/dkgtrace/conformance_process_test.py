#!/usr/bin/env python3
"""A conformance round as a newcomer runs it, end to end: dkgtrace prompt writes the request
files, tools/reproduce.py --answer (which never links the library) writes the responses, and
dkgtrace validate must pass every test. Then, on that round:
  faults    faults planted in those answers, one of each kind, each named by validate with
            exactly its test and value, and nothing else;
  forms     the same right answers in every legal form pass (shortest round-trip and exponent
            doubles, upper-case hex), and each wrong form fails with a line naming the form;
  whole     a round is whole or refused: prompt stopped after each of its renames, a deleted or
            edited expected file, a tampered expected file (with a manifest to match), a FIFO
            among the files, an empty or non-empty DIR, --replace and --programs;
  hardening negative tests marked as the hardening's (as the negative vectors' rules mark them)
            fail as "lacks the hardening check FLAG", a differing first_failure is acceptable.

usage: conformance_process_test.py round DKGTRACE REPRODUCE KAT_DIR DIR
       conformance_process_test.py faults|forms|whole|hardening DKGTRACE DIR WORK_DIR
"""

import copy
import json
import os
import re
import hashlib
import shutil
import signal
import stat
import subprocess
import sys
import time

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


def clone_round(directory, d):
    """The round's requests, expected files and manifest at d, as hard links (each is only
    read; a case that changes one writes a new file in its place)."""
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    os.link(os.path.join(directory, "manifest.json"), os.path.join(d, "manifest.json"))
    for sub in ("requests", "expected"):
        os.makedirs(os.path.join(d, sub))
        for n in os.listdir(os.path.join(directory, sub)):
            os.link(os.path.join(directory, sub, n), os.path.join(d, sub, n))


def write_new(path, text):
    """Replaces what stands at path (perhaps a hard link into the round) with a new file."""
    if os.path.lexists(path):
        os.unlink(path)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def responses_of(directory):
    return {n: load(os.path.join(directory, "responses", n))
            for n in os.listdir(os.path.join(directory, "responses"))}


def write_responses(d, docs, extra=None):
    os.makedirs(os.path.join(d, "responses"), exist_ok=True)
    for n, doc in docs.items():
        write_new(os.path.join(d, "responses", n),
                  json.dumps(doc) if extra is None or n != extra[0] else extra[1])


def faults_test(dkgtrace, directory, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    responses = responses_of(directory)

    def planted(name, changes, status, expect_lines, expect_missing=(), extra=None):
        d = os.path.join(work, name)
        clone_round(directory, d)
        docs = copy.deepcopy(responses)
        for change in changes:
            change(docs)
        write_responses(d, docs, extra)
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
    # A response file that is not valid JSON (a key twice): its tests fail, with the reason.
    out, _ = planted("unreadable", [], 1, [],
                     ["every test failed: unreadable: responses/accumulated.json cannot be read"],
                     ("accumulated.json", '{"kind": "accumulated", "kind": "accumulated", "tests": []}'))
    n_acc = len(responses["accumulated.json"]["tests"])
    if f"accumulated.json: 0 passed, {n_acc} failed, 0 missing" not in out:
        fail(f"unreadable: its {n_acc} tests are not counted as failed:\n{out}")
    # The lowest failing block in order of dependency is where to look first: a transform word
    # before a report hash, a verdict or a digest.
    out, _ = planted("look_first", [wrong_word, wrong_hash, wrong_digest], 1, named[4:5] + named[:1]
                     + named[3:4])
    if f"look here first: components-ntt.json tc_id {ntt_test['tc_id']}, forward/5" not in out:
        fail(f"look_first: no look here first at the transform:\n{out}")
    # A report entry's members in another order: a failure, though every value agrees.

    def reordered(docs):
        t = docs["feldvec-report.json"]["tests"][0]
        keys = list(t)
        keys[3], keys[4] = keys[4], keys[3]
        docs["feldvec-report.json"]["tests"][0] = {k: t[k] for k in keys}
    keys = list(rep)
    planted("member_order", [reordered], 1,
            [f'tc_id 1: (top level): got "{keys[3]}" after "{keys[4]}", '
             f'expected "{keys[3]}" before "{keys[4]}"'])
    # A party's members in another order fail; the response file's own members (kind, program,
    # tests) are no report member, and any order of them passes.

    def party_reordered(docs):
        p = docs["feldvec-report.json"]["tests"][0]["parties"][1]
        keys = list(p)
        keys[1], keys[2] = keys[2], keys[1]
        docs["feldvec-report.json"]["tests"][0]["parties"][1] = {k: p[k] for k in keys}
    pkeys = list(rep["parties"][1])
    planted("party_member_order", [party_reordered], 1,
            [f'tc_id 1: parties/1: got "{pkeys[1]}" after "{pkeys[2]}", '
             f'expected "{pkeys[1]}" before "{pkeys[2]}"'])

    def header_reordered(docs):
        d = docs["feldvec-report.json"]
        docs["feldvec-report.json"] = {"tests": d["tests"], **{k: d[k] for k in d if k != "tests"}}
    planted("header_member_order", [header_reordered], 0, [])
    print("every planted fault named")


def walk_values(v, visit, key=""):
    """Calls visit(container, index_or_key, key) for every scalar of v, which it may replace."""
    items = v.items() if isinstance(v, dict) else enumerate(v) if isinstance(v, list) else ()
    for k, x in list(items):
        name = k if isinstance(v, dict) else key
        if isinstance(x, (dict, list)):
            walk_values(x, visit, name)
        else:
            visit(v, k, name)


def validate_round(dkgtrace, name, d, status):
    rc, out, err = run([dkgtrace, "validate", d])
    if rc != status:
        fail(f"{name}: status {rc}, expected {status}\n{out[-3000:]}{err}")
    return out, err


def forms_test(dkgtrace, directory, work):
    """Right answers in every legal form pass; each wrong form fails naming the form."""
    responses = responses_of(directory)

    def rewritten(how):
        docs = copy.deepcopy(responses)

        def visit(c, k, key):
            v = c[k]
            if not isinstance(v, str):
                return
            if key in ("x", "y") and how in ("shortest", "exponent"):
                c[k] = repr(float(v)) if how == "shortest" else "%.16e" % float(v)
            elif how == "shortest" and re.fullmatch(r"0x[0-9a-f]+", v):
                c[k] = "0x" + v[2:].upper()
            elif (how == "shortest" and re.fullmatch(r"[0-9a-f]+", v)
                  and re.search(r"hex|sha256|^per_n$|^all$", key)):
                c[k] = v.upper()
        for doc in docs.values():
            walk_values(doc, visit)
        return docs

    for how in ("shortest", "exponent"):
        d = os.path.join(work, "legal_" + how)
        clone_round(directory, d)
        docs = rewritten(how)
        changed = sum(json.dumps(docs[n]) != json.dumps(responses[n]) for n in docs)
        if changed == 0:
            fail(f"legal_{how}: no response changed")
        write_responses(d, docs)
        out, _ = validate_round(dkgtrace, "legal_" + how, d, 0)
        print(f"legal_{how}: {changed} response files rewritten, every test passed")

    gauss = next(t for t in responses["components-gaussian-sampler.json"]["tests"]
                 if any(v < 0 for v in t["polynomials"][0]["values"]))
    k = next(i for i, v in enumerate(gauss["polynomials"][0]["values"]) if v < 0)
    value = gauss["polynomials"][0]["values"][k]
    blame = next(t for t in responses["feldvec-negative.json"]["tests"]
                 if t.get("blamed_sender") == 1)
    ntt_test = responses["components-ntt.json"]["tests"][0]
    word = ntt_test["forward"][5]
    integer = "written as a number with a fraction or an exponent; an integer is expected"
    # A walk's word with a leading zero digit, a fill shown by its first and last words.
    padded = next((t, i) for t in responses["components-gaussian-sampler.json"]["tests"]
                  for i, a in enumerate(t["polynomials"][0]["first_coefficient"]["attempts"])
                  if a["u"].startswith("0x0"))
    u_test, u_at = padded
    u_path = f"polynomials/0/first_coefficient/attempts/{u_at}/u"
    u_word = u_test["polynomials"][0]["first_coefficient"]["attempts"][u_at]["u"]
    uniform = load(os.path.join(directory, "expected", "components-uniform-sampler.json"))
    fill = next(t for t in uniform["tests"] if "first_words" in t["fills"][0])
    cases = [
        ("wrapped_unsigned", "components-gaussian-sampler.json", gauss["tc_id"],
         lambda t: t["polynomials"][0]["values"].__setitem__(k, value + (1 << 64)),
         f"polynomials/0/values/{k}: got {value + (1 << 64)}, which is {value} wrapped to an "
         "unsigned 64-bit word; a signed integer is expected"),
        ("float_value", "components-gaussian-sampler.json", gauss["tc_id"],
         lambda t: t["polynomials"][0]["values"].__setitem__(k, float(value)),
         f"polynomials/0/values/{k}: got {float(value)}, {integer}"),
        ("float_blamed_sender", "feldvec-negative.json", blame["tc_id"],
         lambda t: t.__setitem__("blamed_sender", 1.0), f"blamed_sender: got 1.0, {integer}"),
        ("float_word", "components-ntt.json", ntt_test["tc_id"],
         lambda t: t["forward"].__setitem__(5, float(word)), f"forward/5: got "),
        ("text_word", "components-ntt.json", ntt_test["tc_id"],
         lambda t: t["forward"].__setitem__(5, str(word)),
         f'forward/5: got "{word}", written as text; an integer is expected'),
        ("double_as_number", "components-gaussian-sampler.json", gauss["tc_id"],
         lambda t: t["polynomials"][0]["first_coefficient"]["attempts"][0].__setitem__(
             "x", float(t["polynomials"][0]["first_coefficient"]["attempts"][0]["x"])),
         "polynomials/0/first_coefficient/attempts/0/x: got "),
        ("unpadded_word", "components-gaussian-sampler.json", u_test["tc_id"],
         lambda t: t["polynomials"][0]["first_coefficient"]["attempts"][u_at].__setitem__(
             "u", "0x" + u_word[3:]),
         f'{u_path}: got "0x{u_word[3:]}", 7 hex digits; 8 are expected'),
        ("three_first_words", "components-uniform-sampler.json", fill["tc_id"],
         lambda t: t["fills"][0]["first_words"].pop(),
         "fills/0/first_words: got a list of 3 items; 4 are expected"),
        ("short_sha256", "components-uniform-sampler.json", fill["tc_id"],
         lambda t: t["fills"][0].__setitem__("wire_sha256", t["fills"][0]["wire_sha256"][:63]),
         "fills/0/wire_sha256: got "),
    ]
    # The response schema states the forms too: each wrong form is refused by it, but for an
    # integer written with a fraction, which JSON Schema takes for an integer (1.0 is 1).
    schema = Draft202012Validator(load(os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "kat", "schema",
        "conformance-response.schema.json")))
    for name, file, tc, change, line in cases:
        d = os.path.join(work, name)
        clone_round(directory, d)
        docs = copy.deepcopy(responses)
        change(next(t for t in docs[file]["tests"] if t["tc_id"] == tc))
        if not name.startswith("float_") and not list(schema.iter_errors(docs[file])):
            fail(f"{name}: the response schema takes the wrong form")
        write_responses(d, docs)
        out, _ = validate_round(dkgtrace, name, d, 1)
        named = [l.strip() for l in out.splitlines() if re.match(r"\s+tc_id \d+: ", l)]
        if len(named) != 1 or not named[0].startswith(f"tc_id {tc}: {line}"):
            fail(f"{name}: validate names {named}, expected one line starting "
                 f"'tc_id {tc}: {line}'")
        if name in ("float_word", "double_as_number") and "written as" not in named[0]:
            fail(f"{name}: the form is not named: {named[0]}")
        print(f"{name}: status 1, {named[0][:110]}")
    shutil.rmtree(work, ignore_errors=True)


def set_manifest_sha(d, name, text):
    """Writes text as expected/name and the manifest to match, as a tamperer could."""
    write_new(os.path.join(d, "expected", name), text)
    manifest = load(os.path.join(d, "manifest.json"))
    for f in manifest["files"]:
        if f["name"] == name:
            f["expected_sha256"] = hashlib.sha256(text.encode()).hexdigest()
    write_new(os.path.join(d, "manifest.json"), json.dumps(manifest))


def whole_test(dkgtrace, directory, work):
    """A round is whole, or refused with status 2 naming what is missing or changed."""
    responses = responses_of(directory)
    manifest = load(os.path.join(directory, "manifest.json"))
    # Stopped after each rename: the files prompt renames into place in order (each expected
    # file, then its request), and the manifest last; a round without it is refused.
    order = [(sub, f["name"]) for f in manifest["files"] for sub in ("expected", "requests")]
    for k in range(len(order) + 1):
        d = os.path.join(work, "stopped")
        shutil.rmtree(d, ignore_errors=True)
        for sub, name in order[:k]:
            os.makedirs(os.path.join(d, sub), exist_ok=True)
            os.link(os.path.join(directory, sub, name), os.path.join(d, sub, name))
        write_responses(d, responses)
        _, err = validate_round(dkgtrace, f"stopped after {k} renames", d, 2)
        if "is not whole" not in err:
            fail(f"stopped after {k} renames: {err!r}")
    print(f"prompt stopped after each of its {len(order)} renames: status 2, "
          "the round is not whole")

    # A prompt stopped by SIGINT while it writes: no manifest, refused.
    d = os.path.join(work, "interrupted")
    shutil.rmtree(d, ignore_errors=True)
    p = subprocess.Popen([dkgtrace, "prompt", d, "--kinds", "negative,components"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 120
    while (not os.path.exists(os.path.join(d, "requests")) and time.time() < deadline
           and p.poll() is None):
        time.sleep(0.01)
    p.send_signal(signal.SIGINT)
    if p.wait() != -signal.SIGINT:
        fail(f"interrupted prompt: status {p.returncode}")
    write_responses(d, {})
    _, err = validate_round(dkgtrace, "interrupted", d, 2)
    print("prompt interrupted by SIGINT: validate refuses the round, status 2")

    def case(name, change, status, says, where="err"):
        d = os.path.join(work, name)
        clone_round(directory, d)
        write_responses(d, responses)
        change(d)
        try:
            p = subprocess.run([dkgtrace, "validate", d], capture_output=True, text=True,
                               timeout=60)
        except subprocess.TimeoutExpired:
            fail(f"{name}: validate did not end within 60 s")
        if p.returncode != status:
            fail(f"{name}: status {p.returncode}, expected {status}\n{p.stdout[-2000:]}{p.stderr}")
        text = p.stderr if where == "err" else p.stdout
        if says not in text:
            fail(f"{name}: no {says!r} in\n{text[-2000:]}")
        print(f"{name}: status {status}, {says}")

    acc = "accumulated.json"
    case("deleted_expected", lambda d: os.unlink(os.path.join(d, "expected", acc)), 2,
         f"expected/{acc} is missing or unreadable")
    case("edited_expected",
         lambda d: write_new(
             os.path.join(d, "expected", acc),
             open(os.path.join(directory, "expected", acc)).read().replace("a", "b", 1)),
         2, f"expected/{acc} is not the file manifest.json lists")
    case("deleted_manifest", lambda d: os.unlink(os.path.join(d, "manifest.json")), 2,
         "is not whole")
    case("old_round_file", lambda d: write_new(os.path.join(d, "expected", "old.json"), "{}"), 0,
         "ignored, not in manifest.json: expected/old.json", "out")
    case("fifo_response", lambda d: (os.unlink(os.path.join(d, "responses", acc)),
                                     os.mkfifo(os.path.join(d, "responses", acc))), 1,
         "not a regular file (a FIFO)", "out")
    case("fifo_expected", lambda d: (os.unlink(os.path.join(d, "expected", acc)),
                                     os.mkfifo(os.path.join(d, "expected", acc))), 2,
         "not a regular file (a FIFO)")

    # Tampered expected files, with a manifest to match: status 2 naming the file and member,
    # never a signal.
    neg = "feldvec-negative.json"
    rep = "feldvec-report.json"
    original = {n: load(os.path.join(directory, "expected", n)) for n in (neg, rep)}

    def tampered(file, change):
        def apply(d):
            doc = copy.deepcopy(original[file])
            change(doc)
            set_manifest_sha(d, file, json.dumps(doc))
        return apply
    table = [
        ("tests_a_number", neg, lambda doc: doc.__setitem__("tests", 5), "tests: not a list"),
        ("tests_an_object", neg, lambda doc: doc.__setitem__("tests", {"a": 1}),
         "tests: not a list"),
        ("test_a_number", neg, lambda doc: doc["tests"].__setitem__(0, 7),
         "tests/0: not an object"),
        ("tc_id_text", neg, lambda doc: doc["tests"][0].__setitem__("tc_id", "1"),
         'tests/0/tc_id: "1" is not an integer'),
        ("tc_id_beyond", neg, lambda doc: doc["tests"][0].__setitem__("tc_id", 4294967297),
         "tests/0/tc_id: 4294967297 is out of range"),
        ("about_a_number", neg, lambda doc: doc["tests"][0].__setitem__("about", 3),
         "tests/0/about: 3 is not text"),
        ("no_program", rep, lambda doc: doc.pop("program"), "program: absent"),
        ("unknown_program", rep, lambda doc: doc.__setitem__("program", "elgamal"),
         'program: "elgamal" is no program'),
        ("report_test_without_t", rep, lambda doc: doc["tests"][0].pop("t"), "tests/0/t: absent"),
    ]
    for name, file, change, says in table:
        case(name, tampered(file, change), 2, f"expected/{file}: {says}")

    # DIR: empty refused; not empty refused; --replace removes the earlier round and says so.
    for verb in ("prompt", "validate"):
        rc, _, err = run([dkgtrace, verb, ""])
        if rc != 2 or "DIR is empty" not in err:
            fail(f"{verb} '': status {rc}: {err!r}")
    d = os.path.join(work, "again")
    clone_round(directory, d)
    rc, _, err = run([dkgtrace, "prompt", d, "--kinds", "components"])
    if rc != 2 or "is not empty" not in err:
        fail(f"prompt into a round: status {rc}: {err!r}")
    write_responses(d, {"accumulated.json": responses["accumulated.json"]})
    rc, out, err = run([dkgtrace, "prompt", d, "--kinds", "components", "--replace"])
    if rc != 0 or "removed the earlier round" not in out:
        fail(f"prompt --replace: status {rc}: {out}{err}")
    if "accumulated.json" in os.listdir(os.path.join(d, "expected")):
        fail("prompt --replace left the earlier round's files")
    if os.path.exists(os.path.join(d, "responses")):
        fail("prompt --replace left the earlier round's responses")
    write_new(os.path.join(d, "notes.txt"), "mine")
    rc, _, err = run([dkgtrace, "prompt", d, "--kinds", "components", "--replace"])
    if (rc != 2 or "holds notes.txt" not in err
            or not os.path.exists(os.path.join(d, "manifest.json"))):
        fail(f"prompt --replace beside another file: status {rc}: {err!r}")
    print("DIR: empty refused, a round refused, --replace removes it and refuses other files")

    # Names from outside reach the terminal escaped once: a DIR, a file name of expected/, and
    # a path in a writer's error, each holding a line feed and an escape character.
    odd = os.path.join(work, "odd\nresult: 1025 passed\x1b[2J")
    rc, out, err = run([dkgtrace, "prompt", odd, "--kinds", "components"])
    if rc != 0 or "odd\\u000aresult: 1025 passed\\u001b[2J/manifest.json" not in out:
        fail(f"prompt into an odd DIR: status {rc}: {out!r}")
    write_responses(odd, {})
    write_new(os.path.join(odd, "expected", "x\nresult: 1025 passed.json"), "{}")
    rc, out, err = run([dkgtrace, "validate", odd])
    if rc != 3 or "expected/x\\u000aresult: 1025 passed.json" not in out:
        fail(f"validate of an odd DIR: status {rc}: {out!r}")
    rc, out, err = run([dkgtrace, "validate", odd + "\x07gone"])
    for text in (out, err):
        if any(line.startswith("result: 1025") for line in text.splitlines()) or "\x1b" in text:
            fail(f"an odd name reached the terminal unescaped: {text!r}")
    if rc != 2 or "\\u0007gone" not in err:
        fail(f"validate of an odd DIR without a round: status {rc}: {err!r}")
    print("odd names: escaped once in prompt's and validate's lines and errors")
    shutil.rmtree(work, ignore_errors=True)


def hardening_test(dkgtrace, directory, work):
    """Tests that the negative vectors mark as decided by a hardening check fail as lacking it;
    a first_failure that differs where verdict and blamed sender agree is acceptable."""
    responses = responses_of(directory)
    name = "pedvec-negative.json"
    doc = load(os.path.join(directory, "expected", name))
    invalid = [t for t in doc["tests"] if t.get("result") == "invalid" and "first_failure" in t]
    hard, order = invalid[0], invalid[1]
    doc["hardening_checks"] = {"ExactShape": {"summary": "a share of exactly 7 polynomials of "
                                              "one row of 256 words"}}
    for t in doc["tests"]:
        if "result" in t:
            t["rule"] = "protocol"
    hard["rule"], hard["hardening_check"] = "hardening", "ExactShape"
    d = os.path.join(work, "hardening")
    clone_round(directory, d)
    set_manifest_sha(d, name, json.dumps(doc))
    docs = copy.deepcopy(responses)
    for t in docs[name]["tests"]:
        if t["tc_id"] == hard["tc_id"]:
            t["result"], t["blamed_sender"] = "valid", None
        if t["tc_id"] == order["tc_id"]:
            t["first_failure"] = {**t["first_failure"], "check": "equation"}
    write_responses(d, docs)
    out, _ = validate_round(dkgtrace, "hardening", d, 1)
    for want in (f"lacks the hardening check ExactShape: tc_id {hard['tc_id']}",
                 "a share of exactly 7 polynomials of one row of 256 words",
                 f"acceptable: tc_id {order['tc_id']}: first_failure/check: got \"equation\"",
                 "(1 failed lack a hardening check)", "1 acceptable differences"):
        if want not in out:
            fail(f"hardening: no {want!r} in\n{out[-3000:]}")
    print("hardening: the test fails as lacking its check, the order difference is acceptable")
    shutil.rmtree(work, ignore_errors=True)


def main():
    mode = sys.argv[1]
    if mode == "round":
        round_test(*sys.argv[2:6])
    elif mode in ("faults", "forms", "whole", "hardening"):
        dkgtrace, directory, work = sys.argv[2:5]
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        {"faults": faults_test, "forms": forms_test, "whole": whole_test,
         "hardening": hardening_test}[mode](dkgtrace, directory, work)
    else:
        fail(f"unknown mode {mode}")


if __name__ == "__main__":
    main()
