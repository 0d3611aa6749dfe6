#!/usr/bin/env python3
"""Checks the shipped negative vectors against the honest run, in Python alone.

For both programs: takes every honest message from `dkgtrace trace` (whose hashes are checked
against the shipped report), applies every test's recipe to the receiver's messages as
kat/README.md describes it, and compares the SHA-256 of each changed message with the file
(hashlib). Every new word must follow from the old one as new_word_is says. The second opening
must commit to zero, A*NTT(d) + B*NTT(e) = 0 (transform and product from tools/reproduce.py),
the slot ranks must be those stated, and a valid test's result hashes those of the honest
results plus the opening.

usage: check_negative.py KAT_DIR DKGTRACE
"""

import copy
import hashlib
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


def wire(v):
    out = rp.u64(len(v))
    for p in v:
        out += rp.u64(len(p))
        for row in p:
            out += rp.u64(len(row)) + b"".join(rp.u64(x) for x in row)
    return out


def received_hash(msgs, sender, obj):
    if sender not in msgs[obj]:
        return None
    if obj == "commitments":
        return sha(b"".join(wire(c) for c in msgs[obj][sender]))
    return sha(wire(msgs[obj][sender]))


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


def apply(step, msgs, opening):
    s, op = step["sender"], step["op"]
    obj = step.get("object")

    def target():
        if obj == "commitments":
            return msgs["commitments"][s][step["commitment"]]
        return msgs[obj][s]

    if op == "set_word":
        row = target()[step["polynomial"]][step["row"]]
        old, new = int(step["old_word"]), int(step["new_word"])
        check(row[step["coefficient"]] == old, f"old word not there: {step}")
        check(follows(old, new, step["new_word_is"]), f"new word does not follow: {step}")
        row[step["coefficient"]] = new
    elif op == "swap_senders":
        o = step["other_sender"]
        msgs[obj][s], msgs[obj][o] = msgs[obj][o], msgs[obj][s]
    elif op == "swap_share_and_blind":
        msgs["share"][s], msgs["blind"][s] = msgs["blind"][s], msgs["share"][s]
    elif op == "drop_last_commitment":
        msgs["commitments"][s].pop()
    elif op == "append_zero_commitment":
        msgs["commitments"][s].append([[[0] * N] for _ in range(M)])
    elif op == "drop_last_polynomial":
        target().pop()
    elif op == "append_zero_row":
        target()[step["polynomial"]].append([0] * N)
    elif op == "drop_last_coefficient":
        target()[step["polynomial"]][0].pop()
    elif op == "omit":
        del msgs[obj][s]
    elif op == "add_second_opening":
        for o, d in (("share", opening[0]), ("blind", opening[1])):
            msgs[o][s] = added(msgs[o][s], d)
    else:
        check(False, f"unknown op {op}")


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
    tested = 0
    for g in doc["test_groups"]:
        t, n, j = g["t"], g["n"], g["receiver"]
        if (t, n) not in traces:
            out = os.path.join(tmp, f"{prog}-{t}-{n}.json")
            subprocess.run([dkgtrace, "trace", prog, str(t), str(n), out], check=True,
                           stderr=subprocess.DEVNULL)
            traces[(t, n)] = json.load(open(out))
        tr = traces[(t, n)]
        entry = next(e for e in report["entries"] if (e["t"], e["n"]) == (t, n))
        honest = {"share": {}, "blind": {}, "commitments": {}}
        for s, party in enumerate(tr["parties"]):
            share_hex = party["shares_wire_hex"][j]
            check(sha(bytes.fromhex(share_hex)) == entry["parties"][s]["shares_hash_hex"][j],
                  f"{prog} trace share {s}->{j} is not the report's")
            honest["share"][s] = parse_vector(share_hex)
            honest["commitments"][s] = [parse_vector(h) for h in party["commits_wire_hex"]]
            for k, h in enumerate(party["commits_wire_hex"]):
                check(sha(bytes.fromhex(h)) == entry["parties"][s]["commits_hash_hex"][k],
                      f"{prog} trace commitment {s}/{k} is not the report's")
            if "blinds_wire_hex" in party:
                honest["blind"][s] = parse_vector(party["blinds_wire_hex"][j])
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
                apply(step, msgs, opening)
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
