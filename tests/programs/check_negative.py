#!/usr/bin/env python3
"""Checks the shipped negative vectors against the honest run, in Python alone.

For both programs: takes every honest message from `dkgtrace trace` (whose hashes are checked
against the shipped report), applies every test's recipe to the receiver's messages as
kat/README.md describes it, and compares the SHA-256 of each changed message with the file
(hashlib). Every new word must follow from the old one as new_word_is says. The second opening
must commit to zero, A*NTT(d) + B*NTT(e) = 0 (transform and product from tools/reproduce.py),
the slot ranks must be those stated, and a valid test's result hashes those of the honest
results plus the opening. For the multi-receiver tests: g and A*NTT(g) as the file states them,
every receiver's changed messages and the commitments (and commit digests, b3sum) it saw, its
results (the honest ones moved as its share was), and the secret every t-subset of receivers
reconstructs by Lagrange interpolation at 0, against the dealt secret, the sum of every c_0.

usage: check_negative.py KAT_DIR DKGTRACE
"""

import copy
import hashlib
import itertools
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing is left in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import reproduce as rp  # noqa: E402  (found through the path set just above)

Q, N, M, NVEC = rp.Q, rp.N, rp.M, rp.NVEC
TOP = (1 << 64) - 1

problems = []


def check(ok, what):
    if not ok:
        problems.append(what)


def sha(b):
    return hashlib.sha256(b).hexdigest()


def parse_vector(hextext):
    """A Vector of Poly as a list of polynomials, each a list of rows of words."""
    b = bytes.fromhex(hextext)
    at = 0

    def word():
        nonlocal at
        v = int.from_bytes(b[at:at + 8], "little")
        at += 8
        return v

    polys = []
    for _ in range(word()):
        polys.append([[word() for _ in range(word())] for _ in range(word())])
    assert at == len(b)
    return polys


wire = rp.wire_rows
received_hash = rp.received_sha


def follows(old, new, how):
    rule = {
        "old_word + 1 mod Q": (old + 1) % Q,
        "old_word - 1 mod Q": (old - 1) % Q,
        "old_word + Q": old + Q,
        "2^64 - 1": TOP,
        "the largest 64-bit word congruent to old_word + 2^64 mod Q":
            range((old + 2**64) % Q, 2**64, Q)[-1],
        "the largest 64-bit word congruent to old_word mod Q":
            range(old % Q, 2**64, Q)[-1],
    }
    return how in rule and new == rule[how] and new <= TOP


def added(v, d):
    """v + d word by word mod Q, for vectors of one-row polynomials."""
    return [[[(x + y) % Q for x, y in zip(p[0], dp[0])]] for p, dp in zip(v, d)]


def apply(step, msgs, opening, a_times_g=None):
    """The step as tools/reproduce.py applies it, after checking its new word."""
    if step["op"] == "set_word":
        check(follows(int(step["old_word"]), int(step["new_word"]), step["new_word_is"]),
              f"new word does not follow: {step}")
    extra = {"ag": a_times_g}
    if opening:
        extra["d"], extra["e"] = ([p[0] for p in v] for v in opening)
    try:
        rp.apply_step(step, msgs, extra)
    except ValueError as e:
        check(False, str(e))


def plain(matrix_hex):
    """A Montgomery-form matrix from its wire bytes, as rows of polynomials (one row each)."""
    b = bytes.fromhex(matrix_hex)
    rows = int.from_bytes(b[:8], "little")
    at, m = 8, []
    for _ in range(rows):
        at_row = b[at:]
        cols = int.from_bytes(at_row[:8], "little")
        size = 8 + cols * (16 + 8 * N)
        m.append([p[0] for p in parse_vector(at_row[:size].hex())])
        at += size
    return m


def rank(rows):
    rows = [r[:] for r in rows]
    r = 0
    for c in range(len(rows[0])):
        p = next((i for i in range(r, len(rows)) if rows[i][c] % Q), None)
        if p is None:
            continue
        rows[r], rows[p] = rows[p], rows[r]
        inv = pow(rows[r][c], -1, Q)
        rows[r] = [x * inv % Q for x in rows[r]]
        for i in range(len(rows)):
            if i != r and rows[i][c]:
                f = rows[i][c]
                rows[i] = [(x - f * y) % Q for x, y in zip(rows[i], rows[r])]
        r += 1
    return r


def min_rank(mats):
    """The smallest rank over the slots of the matrices side by side, without the Montgomery
    factor."""
    return min(rank([[x[k] * rp.INV_MONT % Q for m in mats for x in m[i]] for i in range(M)])
               for k in range(N))


def honest_for(prog, report, tr, j):
    """The messages receiver j is sent, from the trace; checked against the report for the
    entries it holds (the others are checked against honest_messages only)."""
    entry = next((e for e in report["entries"] if (e["t"], e["n"]) == (tr["t"], tr["n"])), None)
    honest = {"share": {}, "blind": {}, "commitments": {}}
    for s, party in enumerate(tr["parties"]):
        share_hex = party["shares_wire_hex"][j]
        check(entry is None or
              sha(bytes.fromhex(share_hex)) == entry["parties"][s]["shares_hash_hex"][j],
              f"{prog} trace share {s}->{j} is not the report's")
        honest["share"][s] = parse_vector(share_hex)
        honest["commitments"][s] = [parse_vector(h) for h in party["commits_wire_hex"]]
        for k, h in enumerate(party["commits_wire_hex"]):
            check(entry is None or
                  sha(bytes.fromhex(h)) == entry["parties"][s]["commits_hash_hex"][k],
                  f"{prog} trace commitment {s}/{k} is not the report's")
        if "blinds_wire_hex" in party:
            honest["blind"][s] = parse_vector(party["blinds_wire_hex"][j])
    return honest


def check_multi(prog, doc, tc, tr, report, opening, a_times_g):
    t, n, tid = tc["t"], tc["n"], tc["tc_id"]
    check(tc["master_seed_hex"] == tr["master_seed_hex"], f"{prog} test {tid}: master seed")
    secrets, seen_of_sender, keys = [], set(), set()
    for rj in tc["receivers"]:
        j = rj["receiver"]
        msgs = copy.deepcopy(honest_for(prog, report, tr, j))
        for step in rj["recipe"]:
            apply(step, msgs, opening, a_times_g)
        for m in rj["messages"]:
            check(received_hash(msgs, m["sender"], m["object"]) == m["sha256"],
                  f"{prog} test {tid} receiver {j}: {m['object']} of {m['sender']}")
        for sj in rj["commitments_seen"]:
            a = sj["sender"]
            check(received_hash(msgs, a, "commitments") == sj["commitments_sha256"],
                  f"{prog} test {tid} receiver {j}: commitments of {a}")
            if "commit_digest_hex" in sj:
                digest = rp.blake3(b"".join(wire(c) for c in msgs["commitments"][a])).hex()
                check(digest == sj["commit_digest_hex"],
                      f"{prog} test {tid} receiver {j}: commit digest of {a}")
            if a == tc["sender"]:
                seen_of_sender.add(sj["commitments_sha256"])
        r2 = tr["round2"][j]
        moved = {}
        for name, k in (("secret_share", 0), ("blind_share", 1)):
            if f"{name}_sha256" not in rj:
                continue
            v = parse_vector(r2[f"{name}_wire_hex"])
            for step in rj["recipe"]:
                if step["op"] == "add_second_opening":
                    v = added(v, opening[k])
                elif step["op"] == "add_equivocation" and k == 0:
                    v[0][0][0] = (v[0][0][0] + step["point"]) % Q
            check(sha(wire(v)) == rj[f"{name}_sha256"], f"{prog} test {tid} receiver {j}: {name}")
            moved[k] = v
        key = r2.get("btilde_hash") or r2.get("b_ped_hash")
        check(rj["rounded_key_sha256"] == key, f"{prog} test {tid} receiver {j}: rounded key")
        check(rj["result"] == "valid" and rj["blamed_sender"] is None,
              f"{prog} test {tid} receiver {j}: verdict")
        keys.add(key)
        secrets.append(moved[0])
    check(tc["commitments_agree"] == (len(seen_of_sender) == 1), f"{prog} test {tid}: agree")
    check(tc["rounded_keys_agree"] == (len(keys) == 1), f"{prog} test {tid}: keys agree")
    dealt = [[0] * N for _ in range(NVEC)]
    for party in tr["parties"]:
        dealt = [[(d + c) % Q for d, c in zip(dp, cp)] for dp, cp in zip(dealt, party["c_coeffs"][0])]
    dealt_hash = sha(rp.wire_vector(dealt))
    check(tc["dealt_secret_sha256"] == dealt_hash, f"{prog} test {tid}: dealt secret")
    distinct = set()
    subsets = list(itertools.combinations(range(n), t))
    check([tuple(s["receivers"]) for s in tc["subsets"]] == subsets, f"{prog} test {tid}: subsets")
    for sj, who in zip(tc["subsets"], subsets):
        h = sha(rp.wire_vector(rp.reconstruct(who, [[p[0] for p in v] for v in secrets])))
        check(sj["secret_sha256"] == h and sj["is_dealt_secret"] == (h == dealt_hash),
              f"{prog} test {tid}: subset {who}")
        distinct.add(h)
    check(tc["distinct_secrets"] == len(distinct), f"{prog} test {tid}: distinct secrets")


def check_program(prog, kat_dir, dkgtrace, tmp):
    doc = json.load(open(os.path.join(kat_dir, f"{prog}-negative.json")))
    report = json.load(open(os.path.join(kat_dir, f"{prog}.json")))
    traces = {}
    opening = None
    if "second_opening" in doc:
        so = doc["second_opening"]
        opening = [parse_vector(so[f"{k}_delta_wire_hex"]) for k in ("share", "blind")]
        for k in ("share", "blind"):
            check(sha(bytes.fromhex(so[f"{k}_delta_wire_hex"])) == so[f"{k}_delta_sha256"],
                  f"{k} delta hash")
    def trace(t, n):
        if (t, n) not in traces:
            out = os.path.join(tmp, f"{prog}-{t}-{n}.json")
            subprocess.run([dkgtrace, "trace", prog, str(t), str(n), out], check=True,
                           stderr=subprocess.DEVNULL)
            traces[(t, n)] = json.load(open(out))
        return traces[(t, n)]

    # g is the constant 1 in polynomial 0, so A*NTT(g) is A's column 0 without the factor 2^64.
    a = plain(trace(2, 3)["matrices"][0]["wire_hex"])
    a_times_g = [[x * rp.INV_MONT % Q for x in a[r][0]] for r in range(M)]
    g = [[1] + [0] * (N - 1)] + [[0] * N for _ in range(NVEC - 1)]
    check(sha(rp.wire_vector(g)) == doc["equivocation"]["g_sha256"], f"{prog}: g")
    check(sha(rp.wire_vector(a_times_g)) == doc["equivocation"]["a_times_g_sha256"],
          f"{prog}: A*NTT(g)")
    tested = 0
    for g in doc["test_groups"]:
        t, n, j = g["t"], g["n"], g["receiver"]
        tr = trace(t, n)
        honest = honest_for(prog, report, tr, j)
        for hm in g["honest_messages"]:
            s = hm["sender"]
            for obj in ("share", "blind", "commitments"):
                if f"{obj}_sha256" in hm:
                    check(received_hash(honest, s, obj) == hm[f"{obj}_sha256"],
                          f"{prog} t={t} n={n} receiver {j}: honest {obj} of {s}")
        r2 = tr["round2"][j]
        for tc in g["tests"]:
            msgs = copy.deepcopy(honest)
            for step in tc["recipe"]:
                apply(step, msgs, opening, a_times_g)
            for m in tc["messages"]:
                check(received_hash(msgs, m["sender"], m["object"]) == m["sha256"],
                      f"{prog} test {tc['tc_id']}: {m['object']} of {m['sender']}")
            if tc["result"] == "valid":
                key = r2.get("btilde_hash") or r2.get("b_ped_hash")
                check(tc["rounded_key_sha256"] == key, f"{prog} test {tc['tc_id']}: rounded key")
                for name, k in (("secret_share", 0), ("blind_share", 1)):
                    if f"{name}_sha256" not in tc:
                        continue
                    v = parse_vector(r2[f"{name}_wire_hex"])
                    # Each second opening moves one sender's share and blind, which the
                    # receiver sums; no other step of a valid test changes its results.
                    for step in tc["recipe"]:
                        if step["op"] == "add_second_opening":
                            v = added(v, opening[k])
                    check(sha(wire(v)) == tc[f"{name}_sha256"],
                          f"{prog} test {tc['tc_id']}: {name}")
            tested += 1
    for tc in doc["multi_receiver_tests"]:
        check_multi(prog, doc, tc, trace(tc["t"], tc["n"]), report, opening, a_times_g)
        tested += 1
    check(tested == doc["number_of_tests"], f"{prog}: number_of_tests")

    tr = traces[min(traces)]
    mats = [plain(m["wire_hex"]) for m in tr["matrices"]]
    ranks = doc["slot_ranks"]
    check(min_rank([mats[0]]) == ranks["a"], f"{prog}: rank of A")
    if opening:
        check(min_rank([mats[1]]) == ranks["b"], f"{prog}: rank of B")
        check(min_rank(mats) == ranks["a_b"], f"{prog}: rank of [A | B]")
        d, e = ([rp.ntt(p[0]) for p in v] for v in opening)
        total = rp.add_vec(rp.mat_vec(mats[0], d), rp.mat_vec(mats[1], e))
        check(all(x == 0 for p in total for x in p), f"{prog}: A*NTT(d) + B*NTT(e) is not zero")
        check(any(x for p in opening[0] for x in p[0]), f"{prog}: d is zero")
    print(f"{prog}: {tested} tests of {prog}-negative.json checked")


def main():
    kat_dir, dkgtrace = sys.argv[1:3]
    with tempfile.TemporaryDirectory() as tmp:
        for prog in ("feldvec", "pedvec"):
            check_program(prog, kat_dir, dkgtrace, tmp)
    for p in problems[:20]:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
