#!/usr/bin/env python3
"""Reproduces the shipped vectors from docs/implementers-guide.md alone.

By default it computes the (t, n) = (2, 3) entries of kat/feldvec.json and kat/pedvec.json and
compares every member of both with the shipped files, checks every test of the component files
of kat/components/ (re-running the searches' checks of a bound up to 4096) and that every JSON
file under kat/ has the layout of json.dumps(indent=2, ensure_ascii=False) (half a minute). With --full it computes
every entry, writes both reports as JSON text by the guide's layout rules and compares them with
the shipped files byte for byte, and re-runs every search's check (a few minutes). BLAKE2b is written out below from RFC 7693
(Python's hashlib refuses depth 0); BLAKE3 is the b3sum command; SHA-256 is hashlib's. The
description texts are the one thing taken from the shipped files.

With --negative it recomputes every test of kat/feldvec-negative.json and kat/pedvec-negative.json
instead (guide §13): the honest messages of every entry, each recipe's changed messages, round
2's verdict, blamed sender and first failure, the results of valid tests, the second opening
and g, and for the multi-receiver tests what every receiver saw and which secret every t-subset
reconstructs (a few minutes).

With --answer DIR it is an implementation under test in a conformance round: it answers every
request file that `dkgtrace prompt DIR` wrote to DIR/requests/ and writes its responses to
DIR/responses/ (docs/conformance.md), for `dkgtrace validate DIR` to judge; a negative test's
first_failure comes from the guide's round 2 (round2 below).

With --literal it answers every negative test with the protocol's round 2 read literally
(guide §13.3: presence, then sender by sender the count and the equation on words taken mod Q,
vectors decoded leaving bytes after them unread, shapes only as the requirement of at least 7
(8) polynomials) and checks each test's rule: the literal reading gives the file's verdict,
blamed sender and results for exactly the tests of rule protocol, and finds exactly the tests
marked outside_preconditions outside its preconditions.

With --mistake NAME first, it runs with the named mistake of tools/mistakes.py planted in its own
code (and its asserts off), to show that the vectors catch that mistake.

usage: tools/reproduce.py [--full | --negative | --literal] [KAT_DIR]   (default: kat/ here)
       tools/reproduce.py --answer DIR
       tools/reproduce.py --mistake NAME ARGS...
Exit status 0 when everything agrees (or every request was answered), 1 otherwise.
"""

import hashlib
import itertools
import json
import math
import os
import struct
import subprocess
import sys
from fractions import Fraction

Q = 0x1000000004A01
N = 256
M, NVEC = 8, 7
SIGMA = 6.108187070284607
BOUND = 12.216374140569213
XI = 30
MASK64 = (1 << 64) - 1


# --- hashes -------------------------------------------------------------------------------

def blake3(data):
    out = subprocess.run(["b3sum", "--no-names"], input=data, capture_output=True, check=True)
    return bytes.fromhex(out.stdout.decode().strip())


IV = [0x6A09E667F3BCC908, 0xBB67AE8584CAA73B, 0x3C6EF372FE94F82B, 0xA54FF53A5F1D36F1,
      0x510E527FADE682D1, 0x9B05688C2B3E6C1F, 0x1F83D9ABFB41BD6B, 0x5BE0CD19137E2179]
SIGMA_PERM = [
    [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15],
    [14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3],
    [11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4],
    [7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8],
    [9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13],
    [2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9],
    [12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11],
    [13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10],
    [6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5],
    [10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0],
]


def blake2b_one_block(param, block, counter):
    """BLAKE2b of one final 128-byte block (RFC 7693), h = IV xor the 64-byte parameter block."""
    h = [IV[i] ^ int.from_bytes(param[8 * i:8 * i + 8], "little") for i in range(8)]
    m = [int.from_bytes(block[8 * i:8 * i + 8], "little") for i in range(16)]
    v = h + IV[:]
    v[12] ^= counter
    v[14] ^= MASK64  # final block; the last-node flag (v[15]) stays clear

    def rot(x, r):
        return ((x >> r) | (x << (64 - r))) & MASK64

    def g(a, b, c, d, x, y):
        v[a] = (v[a] + v[b] + x) & MASK64
        v[d] = rot(v[d] ^ v[a], 32)
        v[c] = (v[c] + v[d]) & MASK64
        v[b] = rot(v[b] ^ v[c], 24)
        v[a] = (v[a] + v[b] + y) & MASK64
        v[d] = rot(v[d] ^ v[a], 16)
        v[c] = (v[c] + v[d]) & MASK64
        v[b] = rot(v[b] ^ v[c], 63)

    for r in range(12):
        s = SIGMA_PERM[r % 10]
        g(0, 4, 8, 12, m[s[0]], m[s[1]])
        g(1, 5, 9, 13, m[s[2]], m[s[3]])
        g(2, 6, 10, 14, m[s[4]], m[s[5]])
        g(3, 7, 11, 15, m[s[6]], m[s[7]])
        g(0, 5, 10, 15, m[s[8]], m[s[9]])
        g(1, 6, 11, 12, m[s[10]], m[s[11]])
        g(2, 7, 8, 13, m[s[12]], m[s[13]])
        g(3, 4, 9, 14, m[s[14]], m[s[15]])
    return b"".join(((h[i] ^ v[i] ^ v[i + 8]).to_bytes(8, "little")) for i in range(8))


def param_block(key_length, fanout, depth, leaf_length, node_offset, inner_length):
    p = bytearray(64)
    p[0], p[1], p[2], p[3] = 64, key_length, fanout, depth
    p[4:8] = leaf_length.to_bytes(4, "little")
    p[8:12] = node_offset.to_bytes(4, "little")
    p[12:16] = (0xFFFFFFFF).to_bytes(4, "little")
    p[17] = inner_length
    return bytes(p)


class Stream:
    """The BLAKE2Xb stream of a key, read in the samplers' 1024-byte chunks."""

    def __init__(self, key):
        # The key padded to 128 bytes is the one block; an empty key gives no key block, and
        # the one block is then 128 zero bytes with byte counter 0.
        root = blake2b_one_block(param_block(len(key), 1, 1, 0, 0, 0), key.ljust(128, b"\0"),
                                 128 if key else 0)
        # Cross-check of the root against hashlib, which takes these parameters.
        assert root == hashlib.blake2b(b"", key=key, digest_size=64, fanout=1, depth=1,
                                       node_offset=0xFFFFFFFF << 32).digest()
        self.h0 = root
        self.block = 0
        self.pending = b""
        self.offset = 0  # stream bytes handed out

    def read(self, n):
        while len(self.pending) < n:
            p = param_block(0, 0, 0, 64, self.block, 64)
            self.pending += blake2b_one_block(p, self.h0.ljust(128, b"\0"), 64)
            self.block += 1
        out, self.pending = self.pending[:n], self.pending[n:]
        self.offset += n
        return out


class Fill:
    """One polynomial's view of the stream: a fresh chunk, refilled when used up."""

    def __init__(self, stream):
        self.stream = stream
        self.start = stream.offset
        self.chunk = stream.read(1024)
        self.chunks = 1
        self.ptr = 0
        self.slots = 0

    def slot(self):
        if self.ptr == 1024:
            self.chunk = self.stream.read(1024)
            self.chunks += 1
            self.ptr = 0
        s = self.chunk[self.ptr:self.ptr + 8]
        self.ptr += 8
        self.slots += 1
        return s


# --- uniform sampler and transform --------------------------------------------------------

def uniform_poly(stream, log=None):
    """One fill; log, when given, gets the candidates' count and the indices rejected."""
    f = Fill(stream)
    out, rejected, candidates = [], [], 0
    while len(out) < N:
        v = int.from_bytes(f.slot(), "big") & ((1 << 49) - 1)
        if v < Q:
            out.append(v)
        else:
            rejected.append(candidates)
        candidates += 1
    if log is not None:
        log.update(start=f.start, chunks=f.chunks, candidates=candidates, rejected=rejected)
    return out


def brv(j):
    return int(format(j, "08b")[::-1], 2)


G = 11
PSI = pow(G, (Q - 1) // 512, Q)
FWD = [[pow(PSI, (2 * brv(j) + 1) * i, Q) for i in range(N)] for j in range(N)]
INV_N = pow(N, -1, Q)
INV = [[pow(PSI, -(2 * brv(j) + 1) * i, Q) for j in range(N)] for i in range(N)]
MONT = pow(2, 64, Q)
INV_MONT = pow(2, -64, Q)


def ntt_by_definition(a):
    return [sum(map(int.__mul__, a, row)) % Q for row in FWD]


ZETA = [pow(PSI, brv(k), Q) for k in range(N)]


def ntt(a):
    """The same words as ntt_by_definition, by Cooley-Tukey butterflies (checked below)."""
    a = list(a)
    t, m = N, 1
    while m < N:
        t //= 2
        for i in range(m):
            z = ZETA[m + i]
            for j in range(2 * i * t, 2 * i * t + t):
                u, v = a[j], a[j + t] * z % Q
                a[j], a[j + t] = (u + v) % Q, (u - v) % Q
        m *= 2
    return a


_PROBE = [(i * 0x9E3779B97F4A7C15 + 7) % Q for i in range(N)]
assert ntt(_PROBE) == ntt_by_definition(_PROBE)


def intt(a):
    return [sum(map(int.__mul__, a, row)) * INV_N % Q for row in INV]


def public_matrix(key):
    s = Stream(key)
    return [[[x * MONT % Q for x in ntt(uniform_poly(s))] for _ in range(NVEC)] for _ in range(M)]


# --- Gaussian sampler ---------------------------------------------------------------------

def f32(x):
    """A double rounded to the nearest single, back as a double."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f32_exact(fr):
    """An exact rational, zero or positive and normal in single precision, rounded once to
    single."""
    if fr == 0:
        return 0.0
    e = fr.numerator.bit_length() - fr.denominator.bit_length()
    while Fraction(2) ** e > fr:
        e -= 1
    while Fraction(2) ** (e + 1) <= fr:
        e += 1
    scaled = fr / Fraction(2) ** (e - 23)  # in [2^23, 2^24)
    m = math.floor(scaled)
    rest = scaled - m
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and m % 2 == 1):
        m += 1
    return float(Fraction(m) * Fraction(2) ** (e - 23))


def fma(a, b, c):
    return float(Fraction(a) * Fraction(b) + Fraction(c))


# How far each value computed with exp or log lies from the nearest point where a one-ulp
# change of it would change a table entry, a wedge decision or a rounded sample, in ulps of the
# value; --full prints the smallest of each kind.
MARGINS = {}


def margin(kind, ulps):
    count, least = MARGINS.get(kind, (0, math.inf))
    MARGINS[kind] = (count + 1, min(least, ulps))


def from_f32_midpoint(d):
    """Distance of a positive double from the nearest midpoint between two singles, in ulps."""
    bits = struct.unpack("<I", struct.pack("<f", d))[0]
    f, lo, hi = (struct.unpack("<f", struct.pack("<I", b))[0] for b in (bits, bits - 1, bits + 1))
    return min(abs(d - (f + lo) / 2), abs(d - (f + hi) / 2)) / math.ulp(d)


def from_integer(d):
    return min(d - math.floor(d), math.ceil(d) - d) / math.ulp(d)


def tables():
    d = 3.442619855899
    t = d
    v = 9.91256303526217e-3
    m = 2147483648.0
    p = v / math.exp((-0.5 * d) * d)
    kn, wn, fn, fn_double = [0] * 128, [0.0] * 128, [0.0] * 128, [0.0] * 128
    kn[0] = int((d / p) * m)
    kn[1] = 0
    margin("table entry (wn)", from_f32_midpoint(p / m))
    wn[0] = f32(p / m)
    wn[127] = f32(d / m)
    fn[0] = fn_double[0] = 1.0
    fn[127] = f32(math.exp((-0.5 * d) * d))
    fn_double[127] = math.exp((-0.5 * d) * d)
    margin("table entry (kn)", from_integer((d / p) * m))
    margin("table entry (fn)", from_f32_midpoint(math.exp((-0.5 * d) * d)))
    for i in range(126, 0, -1):
        d = math.sqrt(-2 * math.log(v / d + math.exp((-0.5 * d) * d)))
        margin("table entry (kn)", from_integer((d / t) * m))
        margin("table entry (fn)", from_f32_midpoint(math.exp((-0.5 * d) * d)))
        margin("table entry (wn)", from_f32_midpoint(d / m))
        kn[i + 1] = int((d / t) * m)
        t = d
        fn[i] = f32(math.exp((-0.5 * d) * d))
        fn_double[i] = math.exp((-0.5 * d) * d)
        wn[i] = f32(d / m)
    return kn, wn, fn, fn_double


KN, WN, FN, FN_DOUBLE = tables()
R_TAIL = 3.442619855899
INV_R = 0.29047645161474317


def frac53(w):
    return float(w & ((1 << 53) - 1)) / 9007199254740991.0


def f32_bits(x):
    return "0x%08x" % struct.unpack("<I", struct.pack("<f", x))[0]


# The float details that the variant tests of gaussian-sampler.json tell apart (§11), each done
# the other way; None is the sampler as §6.2 and §6.3 define it.
VARIANTS = ("wedge_double", "wedge_unfused", "exponent_double", "tail_unfused", "final_unfused",
            "table_double")


def deviate(f, log=None, variant=None):
    """One deviate (x, sign); log, when given, gets one record per attempt (§11's walk)."""
    while True:
        a_log = {"slot": f.slots}
        u = int.from_bytes(f.slot()[:4], "little")
        j, i, sign = u & 0x7FFFFFFF, u & 0x7F, u >> 31
        x = float(j) * WN[i]
        a_log.update(u="0x%08x" % u, strip=i, sign=sign, j=j, path="fast")
        if log is not None:
            log.append(a_log)
        if j < KN[i]:
            a_log["x"] = x
            return x, sign
        if i == 0:
            a_log.update(path="tail", tail_iterations=[])
            while True:
                w1 = int.from_bytes(f.slot(), "little")
                w2 = int.from_bytes(f.slot(), "little")
                a = math.log(frac53(w1))
                x = -(a * INV_R)
                y = -math.log(frac53(w2))
                if variant is None:
                    margin("tail test x*x <= y+y", abs(x * x - (y + y)) / math.ulp(y + y))
                a_log["tail_iterations"].append({"w1": "0x%016x" % w1, "w2": "0x%016x" % w2,
                                                 "x": x, "y": y, "accepted": x * x <= y + y})
                if x * x <= y + y:
                    break
            x = R_TAIL + (-a) * INV_R if variant == "tail_unfused" else fma(-a, INV_R, R_TAIL)
            if variant is None:
                margin("tail sample rounding", from_integer(fma(SIGMA, x, 0.5)))
            a_log["x"] = x
            return x, sign
        w = int.from_bytes(f.slot(), "little")
        uf = f32(frac53(w))
        fn = FN_DOUBLE if variant == "table_double" else FN
        diff = f32_exact(Fraction(fn[i - 1]) - Fraction(fn[i]))
        e = math.exp((-0.5 * x) * x)
        if variant == "wedge_double":
            s_double = fma(FN[i - 1] - FN[i], frac53(w), FN[i])  # the difference is exact
            s = f32(s_double)
            passed = s_double < e
        elif variant == "wedge_unfused":
            s = f32_exact(Fraction(FN[i]) + Fraction(f32_exact(Fraction(diff) * Fraction(uf))))
            passed = s < f32(e)
        else:
            s = f32_exact(Fraction(diff) * Fraction(uf) + Fraction(fn[i]))
            passed = s < e if variant == "exponent_double" else s < f32(e)
        if variant is None:
            margin("wedge test", from_f32_midpoint(e))
        a_log.update(path="wedge_accepted" if passed else "wedge_rejected",
                     wedge_word="0x%016x" % w, u_prime_bits=f32_bits(uf), s_bits=f32_bits(s),
                     e_bits=f32_bits(f32(e)), x=x)
        if passed:
            return x, sign


def final_magnitude(x, variant=None):
    """§6.3 step 2: c from one fma, or (final_unfused) from sigma*x rounded first."""
    return int(SIGMA * x + 0.5) if variant == "final_unfused" else int(fma(SIGMA, x, 0.5))


def coefficient_word(c, sign):
    """§6.3 step 3."""
    return c if sign == 1 else (Q - c if c > 0 else 0)


def gaussian_coefficient(f, log=None, variant=None):
    """One coefficient: deviates until x*sigma <= B; the signed value."""
    attempts = [] if log is not None else None
    x, sign = deviate(f, attempts, variant)
    while x * SIGMA > BOUND:
        if attempts is not None:
            attempts[-1]["beyond_bound"] = True
        x, sign = deviate(f, attempts, variant)
    c = final_magnitude(x, variant)
    if log is not None:
        log.append({"attempts": attempts, "c": c, "sign": sign, "value": c if sign else -c})
    return c if sign == 1 else -c


def gaussian_poly(stream, log=None):
    """One fill, as residues; log, when given, gets each coefficient's walk and the fill's."""
    f = Fill(stream)
    walks = [] if log is not None else None
    out = []
    for _ in range(N):
        v = gaussian_coefficient(f, walks)
        out.append(v % Q)
    if log is not None:
        log.update(start=f.start, chunks=f.chunks, walks=walks)
    return out


# --- protocol, wire format, report members ------------------------------------------------

def u64(x):
    return x.to_bytes(8, "little")


def encode(kind, value):
    """§8: a Poly is its rows; a Vector its Polys; a Matrix its Vectors."""
    if kind == "Poly":
        return u64(len(value)) + b"".join(u64(len(r)) + b"".join(map(u64, r)) for r in value)
    if kind == "Vector[Poly]":
        return u64(len(value)) + b"".join(encode("Poly", p) for p in value)
    return u64(len(value)) + b"".join(encode("Vector[Poly]", v) for v in value)


class Refused(Exception):
    pass


def decode(kind, data, pos=0):
    """§8's decoding: (value, end) or Refused; nothing is allocated ahead of the input."""
    def count(at):
        if at + 8 > len(data):
            raise Refused("truncated")
        n = int.from_bytes(data[at:at + 8], "little")
        if n >= 1 << 63:
            raise Refused("count at or above 2^63")
        return n, at + 8

    n, pos = count(pos)
    items = []
    for _ in range(n):
        if kind == "Poly":
            length, pos = count(pos)
            if 8 * length > len(data) - pos:
                raise Refused("row longer than the input")
            items.append([int.from_bytes(data[pos + 8 * k:pos + 8 * k + 8], "little")
                          for k in range(length)])
            pos += 8 * length
        else:
            item, pos = decode("Poly" if kind == "Vector[Poly]" else "Vector[Poly]", data, pos)
            items.append(item)
    return items, pos


def wire_poly(p):
    """A polynomial of one row, as the programs hold every one."""
    return encode("Poly", [p])


def wire_vector(v):
    return encode("Vector[Poly]", [[p] for p in v])


def wire_matrix(m):
    return encode("Matrix[Poly]", [[[p] for p in row] for row in m])


def sha(b):
    return hashlib.sha256(b).hexdigest()


def mat_vec(mat, vec_ntt):
    """Ā·v for a Montgomery-form matrix and a plain NTT-form vector: a plain product."""
    return [[sum(mat[r][c][k] * vec_ntt[c][k] for c in range(NVEC)) * INV_MONT % Q
             for k in range(N)] for r in range(M)]


def add_vec(a, b):
    return [[(x + y) % Q for x, y in zip(p, q)] for p, q in zip(a, b)]


def horner(coeffs, x):
    out = [[0] * N for _ in range(NVEC)]
    for c in reversed(coeffs):
        out = [[(o * x + y) % Q for o, y in zip(op, cp)] for op, cp in zip(out, c)]
    return out


HALF = 1 << (XI - 1)


def rounded_words(words):
    """§7.1 step 7's rounding: (c + 2^29) >> 30, no centring, no reduction modulo 2^18."""
    return [(c + HALF) >> XI for c in words]


def rounded(commits_0):
    total = [[0] * N for _ in range(M)]
    for c0 in commits_0:
        total = add_vec(total, c0)
    return [rounded_words(intt([x * INV_MONT % Q for x in p])) for p in total]


def round1(program, t, n):
    """The master seed, the public matrices and every party's round 1 of one entry (§2, §7):
    per party its seed, its secret vectors (c, then r for pedvec), commitments and evaluations
    (shares, then blinds: evals[kind][j] for party j)."""
    constant = 0x7D14C9A3506E2B88 if program == "feldvec" else 0x5B3A9D71E4268F
    master = blake3(f"{program}:master:".encode() + constant.to_bytes(8, "big")
                    + t.to_bytes(4, "big") + n.to_bytes(4, "big"))
    mats = matrices(program)
    parties = []
    for i in range(n):
        seed = blake3(f"{program}:party:".encode() + master + i.to_bytes(4, "big"))
        s = Stream(seed)
        secrets = [[[gaussian_poly(s) for _ in range(NVEC)] for _ in range(t)]
                   for _ in range(len(mats))]  # c, then r for pedvec
        commits = []
        for k in range(t):
            ck = mat_vec(mats[0], [ntt(p) for p in secrets[0][k]])
            if program == "pedvec":
                ck = add_vec(ck, mat_vec(mats[1], [ntt(p) for p in secrets[1][k]]))
            commits.append(ck)
        evals = [[horner(sec, j + 1) for j in range(n)] for sec in secrets]
        parties.append({"seed": seed, "secrets": secrets, "commits": commits, "evals": evals})
    return master, mats, parties


MATRICES = {}


def matrices(program):
    """A (and B for pedvec), NTT form, Montgomery form (§4), computed once per program."""
    if program not in MATRICES:
        if program == "feldvec":
            MATRICES[program] = [public_matrix(bytes(32))]
        else:
            MATRICES[program] = [public_matrix(blake3(b"mirel.dkg2.A.v1")),
                                 public_matrix(blake3(b"mirel.dkg2.B.v1"))]
    return MATRICES[program]


def entry(program, t, n):
    master, mats, outs = round1(program, t, n)
    e = {"t": t, "n": n, "master_seed_hex": master.hex()}
    e["a_hash_hex"] = sha(wire_matrix(mats[0]))
    if program == "pedvec":
        e["b_hash_hex"] = sha(wire_matrix(mats[1]))
    parties = []
    for i, o in enumerate(outs):
        commits, evals = o["commits"], o["evals"]
        p = {"party_id": i, "seed_hex": o["seed"].hex(),
             "commits_hash_hex": [sha(wire_vector(c)) for c in commits]}
        if program == "pedvec":
            p["commit_digest_hex"] = blake3(b"".join(wire_vector(c) for c in commits)).hex()
        p["shares_hash_hex"] = [sha(wire_vector(v)) for v in evals[0]]
        if program == "pedvec":
            p["blinds_hash_hex"] = [sha(wire_vector(v)) for v in evals[1]]
        parties.append(p)
    key = rounded([o["commits"][0] for o in outs])
    for j in range(n):
        sums = []
        for kind in range(len(mats)):
            total = [[0] * N for _ in range(NVEC)]
            for o in outs:
                total = add_vec(total, o["evals"][kind][j])
            sums.append(total)
        parties[j]["secret_share_hash"] = sha(wire_vector(sums[0]))
        if program == "feldvec":
            parties[j]["btilde_hash"] = sha(wire_vector(key))
        else:
            parties[j]["blind_share_hash"] = sha(wire_vector(sums[1]))
            parties[j]["b_ped_hash"] = sha(wire_vector(key))
    e["parties"] = parties
    return e


# --- negative vectors (guide §13) -----------------------------------------------------------

NEG_GROUPS = [(1, 2, (0, 1)), (2, 3, (0, 2)), (3, 5, (0, 4)), (10, 11, (0, 10))]


def rows(v):
    """A vector of one-row polynomials in the form the recipes change: polynomial -> rows."""
    return [[list(p)] for p in v]


def wire_rows(v):
    """The wire bytes (§8) of a vector whose polynomials may have any rows and lengths; a
    message that a recipe changed as bytes (append_bytes, truncate) is those bytes."""
    return v if isinstance(v, bytes) else encode("Vector[Poly]", v)


def received_sha(msgs, sender, obj):
    if sender not in msgs[obj]:
        return None
    if obj == "commitments":
        return sha(b"".join(wire_rows(c) for c in msgs[obj][sender]))
    return sha(wire_rows(msgs[obj][sender]))


def plus_rows(v, d, times=1):
    return [[[(x + times * y) % Q for x, y in zip(p[0], dp)]] for p, dp in zip(v, d)]


def apply_step(step, msgs, extra):
    """One recipe step (kat/README.md), in place. extra holds the second opening (d, e) and
    g's A*NTT(g), each a list of polynomials (one row each)."""
    s, op, obj = step["sender"], step["op"], step.get("object")

    def target():
        if obj == "commitments":
            return msgs["commitments"][s][step["commitment"]]
        return msgs[obj][s]

    if op == "set_word":
        row = target()[step["polynomial"]][step["row"]]
        if row[step["coefficient"]] != int(step["old_word"]):
            raise ValueError(f"old word not there: {step}")
        row[step["coefficient"]] = int(step["new_word"])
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
        msgs["share"][s] = plus_rows(msgs["share"][s], extra["d"])
        msgs["blind"][s] = plus_rows(msgs["blind"][s], extra["e"])
    elif op == "add_equivocation":
        msgs["share"][s][0][0][0] = (msgs["share"][s][0][0][0] + step["point"]) % Q
        msgs["commitments"][s][1] = plus_rows(msgs["commitments"][s][1], extra["ag"])
    elif op in ("append_bytes", "truncate"):
        data = wire_rows(target())
        if op == "append_bytes":
            data += bytes.fromhex(step["bytes_hex"])
        elif step["length"] < len(data):
            data = data[:step["length"]]
        else:
            raise ValueError(f"a cut that does not shorten the message: {step}")
        if obj == "commitments":
            msgs["commitments"][s][step["commitment"]] = data
        else:
            msgs[obj][s] = data
    else:
        raise ValueError(f"unknown op {op}")


def copy_msgs_any(msgs):
    """A copy of messages of which some may be bytes (a recipe changed them as bytes)."""
    def copy(v):
        return v if isinstance(v, bytes) else [[list(r) for r in p] for p in v]
    return {o: {s: copy(v) if o != "commitments" else [copy(c) for c in v]
                for s, v in m.items()} for o, m in msgs.items()}


def copy_msgs(msgs):
    return copy_msgs_any(msgs)


def parse_rows(data, exact=True):
    """The vector of polynomials of rows that the bytes encode (§8: any rows and lengths), or
    None when they end before it does or, exact, when bytes follow it."""
    try:
        v, end = decode("Vector[Poly]", data)
    except Refused:
        return None
    return v if end == len(data) or not exact else None


def as_received(msgs, s, objs):
    """Sender s's messages with those handed over as bytes decoded exactly, or the first object
    whose bytes are not one vector (guide §13.1 step 3: after the count, before the shapes)."""
    for o in objs + ["commitments"]:
        items = msgs[o][s] if o == "commitments" else [msgs[o][s]]
        for k, v in enumerate(items):
            if isinstance(v, bytes):
                rows_ = parse_rows(v)
                if rows_ is None:
                    return o
                if o == "commitments":
                    msgs[o][s][k] = rows_
                else:
                    msgs[o][s] = rows_
    return None


EQUATIONS = {}


def equation_holds(program, mats, x, share, blind, commits):
    key = (program, x, wire_rows(share), blind and wire_rows(blind),
           b"".join(wire_rows(c) for c in commits))
    if key not in EQUATIONS:
        left = mat_vec(mats[0], [ntt(p[0]) for p in share])
        if blind is not None:
            left = add_vec(left, mat_vec(mats[1], [ntt(p[0]) for p in blind]))
        right = [[0] * N for _ in range(M)]
        for c in reversed(commits):
            right = [[(r * x + w) % Q for r, w in zip(rp, cp[0])] for rp, cp in zip(right, c)]
        EQUATIONS[key] = left == right
    return EQUATIONS[key]


def round2(program, t, n, j, msgs, mats):
    """Round 2 of receiver j (guide §13.1 step 3): ("valid", results) or ("invalid", (check,
    sender, object))."""
    objs = ["share", "blind"] if program == "pedvec" else ["share"]
    for s in range(n):
        for o in objs + ["commitments"]:
            if s not in msgs[o]:
                return "invalid", ("presence", s, o)
    for s in range(n):
        commits = msgs["commitments"][s]
        if len(commits) != t:
            return "invalid", ("commitment_count", s, "commitments")
        undecodable = as_received(msgs, s, objs)
        if undecodable:
            return "invalid", ("shape", s, undecodable)
        items = [(o, msgs[o][s], NVEC) for o in objs] + [("commitments", c, M) for c in commits]
        for o, v, length in items:
            if len(v) != length or any(len(p) != 1 or len(p[0]) != N for p in v):
                return "invalid", ("shape", s, o)
        for o, v, _ in items:
            if any(w >= Q for p in v for w in p[0]):
                return "invalid", ("word_below_q", s, o)
        blind = msgs["blind"][s] if program == "pedvec" else None
        if not equation_holds(program, mats, j + 1, msgs["share"][s], blind, commits):
            return "invalid", ("equation", s, None)
    sums = {}
    for o in objs:
        total = [[0] * N for _ in range(NVEC)]
        for s in range(n):
            total = add_vec(total, [p[0] for p in msgs[o][s]])
        sums[o] = total
    key = rounded([[p[0] for p in msgs["commitments"][s][0]] for s in range(n)])
    return "valid", {"secret": sums["share"], "blind": sums.get("blind"), "key": key}


def round2_literal(program, t, n, j, msgs, mats):
    """Round 2 of receiver j as the protocol reads literally (guide §13.3): ("valid", results),
    ("invalid", (sender,)) or ("outside", why) for messages outside its preconditions."""
    objs = ["share", "blind"] if program == "pedvec" else ["share"]
    for o in objs + ["commitments"]:
        for s, v in msgs[o].items():
            for k, item in enumerate(v if o == "commitments" else [v]):
                if isinstance(item, bytes):
                    # The general decoder (§8) leaves bytes after a vector unread.
                    decoded = parse_rows(item, exact=False)
                    if decoded is None:
                        return "outside", f"sender {s}'s {o} is cut short"
                    if o == "commitments":
                        v[k] = decoded
                    else:
                        msgs[o][s] = decoded
    for s in range(n):
        if any(s not in msgs[o] for o in objs + ["commitments"]):
            return "invalid", (s,)

    def read(v, length):
        """The first `length` polynomials' row 0 mod Q, which is all round 2 reads, or None
        where there are fewer, or a row 0 of fewer than N words."""
        if len(v) < length or any(not p or len(p[0]) < N for p in v[:length]):
            return None
        return [[w % Q for w in p[0][:N]] for p in v[:length]]

    taken = {}
    for s in range(n):
        if len(msgs["commitments"][s]) != t:
            return "invalid", (s,)
        share = read(msgs["share"][s], NVEC)
        blind = read(msgs["blind"][s], NVEC) if program == "pedvec" else []
        commits = [read(c, M) for c in msgs["commitments"][s]]
        if share is None or blind is None or None in commits:
            return "outside", f"sender {s}'s messages are not as round 2 requires"
        if not equation_holds(program, mats, j + 1, rows(share),
                              rows(blind) if program == "pedvec" else None,
                              [rows(c) for c in commits]):
            return "invalid", (s,)
        taken[s] = (share, blind, commits)
    sums = [[[0] * N for _ in range(NVEC)] for _ in objs]
    for s in range(n):
        for i in range(len(objs)):
            sums[i] = add_vec(sums[i], taken[s][i])
    key = rounded([taken[s][2][0] for s in range(n)])
    return "valid", {"secret": sums[0], "blind": sums[1] if len(objs) > 1 else None, "key": key}


def solve_mod(a, b):
    """x with a x = b over Z_Q, a square and invertible (Gauss-Jordan)."""
    size = len(a)
    m = [row[:] + [bb] for row, bb in zip(a, b)]
    for c in range(size):
        p = next(i for i in range(c, size) if m[i][c])
        m[c], m[p] = m[p], m[c]
        inv = pow(m[c][c], -1, Q)
        m[c] = [v * inv % Q for v in m[c]]
        for i in range(size):
            if i != c and m[i][c]:
                f = m[i][c]
                m[i] = [(v - f * w) % Q for v, w in zip(m[i], m[c])]
    return [m[i][size] for i in range(size)]


def second_opening(mats):
    """(d, e) of guide §13.1, coefficient form."""
    a = [[[w * INV_MONT % Q for w in p] for p in row] for row in mats[0]]
    b = [[[w * INV_MONT % Q for w in p] for p in row] for row in mats[1]]
    d6, e = [0] * N, [[0] * N for _ in range(NVEC)]
    for k in range(N):
        system = [[a[r][6][k]] + [b[r][c][k] for c in range(NVEC)] for r in range(M)]
        v = solve_mod(system, [(-a[r][0][k]) % Q for r in range(M)])
        d6[k] = v[0]
        for c in range(NVEC):
            e[c][k] = v[1 + c]
    d = [[1] + [0] * (N - 1)] + [[0] * N for _ in range(5)] + [intt(d6)]
    return d, [intt(p) for p in e]


def check_negative(program, doc, problems, literal=None):
    """Every test recomputed, or with literal (a dict that gathers, per hardening check, how many
    tests the protocol read literally fails) each test's rule checked against round2_literal."""
    mats = matrices(program)
    extra = {"ag": [[w * INV_MONT % Q for w in mats[0][r][0]] for r in range(M)]}
    g = [[1] + [0] * (N - 1)] + [[0] * N for _ in range(NVEC - 1)]

    def want(ok, what):
        if not ok:
            problems.append(f"{program}-negative: {what}")

    want(sha(wire_vector(g)) == doc["equivocation"]["g_sha256"], "g")
    want(sha(wire_vector(extra["ag"])) == doc["equivocation"]["a_times_g_sha256"], "A*NTT(g)")
    if program == "pedvec":
        extra["d"], extra["e"] = second_opening(mats)
        so = doc["second_opening"]
        want(wire_vector(extra["d"]).hex() == so["share_delta_wire_hex"], "second opening d")
        want(wire_vector(extra["e"]).hex() == so["blind_delta_wire_hex"], "second opening e")
    runs = {}

    def honest(t, n, j):
        if (t, n) not in runs:
            master, _, parties = round1(program, t, n)
            runs[(t, n)] = (master, parties)
        master, parties = runs[(t, n)]
        msgs = {"share": {}, "blind": {}, "commitments": {}}
        for s, p in enumerate(parties):
            msgs["share"][s] = rows(p["evals"][0][j])
            if program == "pedvec":
                msgs["blind"][s] = rows(p["evals"][1][j])
            msgs["commitments"][s] = [rows(c) for c in p["commits"]]
        return master, msgs

    def run_one(t, n, j, recipe, what):
        master, msgs = honest(t, n, j)
        msgs = copy_msgs(msgs)
        for step in recipe:
            apply_step(step, msgs, extra)
        decide = round2_literal if literal is not None else round2
        return master, msgs, decide(program, t, n, j, copy_msgs_any(msgs), mats)

    def literal_agrees(tc, verdict, out):
        """Whether the literal reading gives the test's verdict, blamed sender and results."""
        if verdict != tc["result"]:
            return False
        if verdict == "invalid":
            return out[0] == tc["blamed_sender"]
        keys = [("secret_share_sha256", "secret"), ("rounded_key_sha256", "key")]
        if program == "pedvec":
            keys.append(("blind_share_sha256", "blind"))
        return all(tc[k] == sha(wire_vector(out[o])) for k, o in keys)

    def literal_rule(tc, verdict, out, what):
        agrees = verdict != "outside" and literal_agrees(tc, verdict, out)
        want((tc["rule"] == "protocol") == agrees,
             f"{what}: rule {tc['rule']}, the literal reading {'agrees' if agrees else 'differs'}"
             f" ({verdict})")
        want(("outside_preconditions" in tc) == (verdict == "outside"),
             f"{what}: the literal reading gives {verdict}")
        if not agrees:
            flag = tc.get("hardening_check", "?")
            literal[flag] = literal.get(flag, 0) + 1
        if verdict == "outside":
            literal["outside"] = literal.get("outside", 0) + 1

    def compare_results(tc, res, what):
        want(tc["secret_share_sha256"] == sha(wire_vector(res["secret"])), what + " secret")
        if program == "pedvec":
            want(tc["blind_share_sha256"] == sha(wire_vector(res["blind"])), what + " blind")
        want(tc["rounded_key_sha256"] == sha(wire_vector(res["key"])), what + " key")

    groups = [(g["t"], g["n"], g["receiver"]) for g in doc["test_groups"]]
    want(groups == [(t, n, j) for t, n, js in NEG_GROUPS for j in js], "groups")
    count = 0
    for grp in doc["test_groups"]:
        t, n, j = grp["t"], grp["n"], grp["receiver"]
        master, msgs = honest(t, n, j)
        want(grp["master_seed_hex"] == master.hex(), f"({t}, {n}) master seed")
        for hm in grp["honest_messages"]:
            for o in ("share", "blind", "commitments"):
                if f"{o}_sha256" in hm:
                    want(received_sha(msgs, hm["sender"], o) == hm[f"{o}_sha256"],
                         f"({t}, {n}) receiver {j}: honest {o} of {hm['sender']}")
        for tc in grp["tests"]:
            what = f"test {tc['tc_id']}"
            _, changed, (verdict, out) = run_one(t, n, j, tc["recipe"], what)
            for m in tc["messages"]:
                want(received_sha(changed, m["sender"], m["object"]) == m["sha256"],
                     f"{what}: {m['object']} of {m['sender']}")
            if literal is not None:
                literal_rule(tc, verdict, out, what)
                count += 1
                continue
            want(tc["result"] == verdict, f"{what}: {verdict}, the file says {tc['result']}")
            if verdict == "valid":
                compare_results(tc, out, what)
            else:
                want(tc["blamed_sender"] == out[1], f"{what}: blames {out[1]}")
                if "first_failure" in tc:
                    f = tc["first_failure"]
                    want((f["check"], f["sender"], f["object"]) == out, f"{what}: {out}")
            count += 1
    for tc in doc["multi_receiver_tests"]:
        t, n, what = tc["t"], tc["n"], f"test {tc['tc_id']}"
        secrets, seen, keys = [], set(), set()
        for rj in tc["receivers"]:
            j = rj["receiver"]
            master, changed, (verdict, out) = run_one(t, n, j, rj["recipe"], what)
            if literal is not None:
                # Every receiver accepts, in the literal reading too.
                literal_rule({**rj, "rule": tc["rule"]}, verdict, out, f"{what} receiver {j}")
                continue
            want(tc["master_seed_hex"] == master.hex(), f"{what}: master seed")
            for m in rj["messages"]:
                want(received_sha(changed, m["sender"], m["object"]) == m["sha256"],
                     f"{what} receiver {j}: {m['object']} of {m['sender']}")
            want(rj["result"] == verdict == "valid", f"{what} receiver {j}: {verdict}")
            if verdict != "valid":
                continue
            compare_results(rj, out, f"{what} receiver {j}")
            for cs in rj["commitments_seen"]:
                s = cs["sender"]
                h = received_sha(changed, s, "commitments")
                want(cs["commitments_sha256"] == h, f"{what} receiver {j}: commitments of {s}")
                if program == "pedvec":
                    digest = blake3(b"".join(wire_rows(c) for c in changed["commitments"][s]))
                    want(cs["commit_digest_hex"] == digest.hex(),
                         f"{what} receiver {j}: commit digest of {s}")
                if s == tc["sender"]:
                    seen.add(h)
            secrets.append(out["secret"])
            keys.add(sha(wire_vector(out["key"])))
        if literal is not None:
            count += 1
            continue
        want(tc["commitments_agree"] == (len(seen) == 1), f"{what}: commitments_agree")
        want(tc["rounded_keys_agree"] == (len(keys) == 1), f"{what}: rounded_keys_agree")
        _, parties = runs[(t, n)]
        dealt = [[0] * N for _ in range(NVEC)]
        for p in parties:
            dealt = add_vec(dealt, p["secrets"][0][0])
        dealt_hash = sha(wire_vector(dealt))
        want(tc["dealt_secret_sha256"] == dealt_hash, f"{what}: dealt secret")
        distinct = set()
        subsets = list(itertools.combinations(range(n), t))
        want([tuple(x["receivers"]) for x in tc["subsets"]] == subsets, f"{what}: subsets")
        for x, who in zip(tc["subsets"], subsets):
            h = sha(wire_vector(reconstruct(who, secrets)))
            want(x["secret_sha256"] == h and x["is_dealt_secret"] == (h == dealt_hash),
                 f"{what}: subset {who}")
            distinct.add(h)
        want(tc["distinct_secrets"] == len(distinct), f"{what}: distinct_secrets")
        count += 1
    want(count == doc["number_of_tests"], "number_of_tests")
    return count


RUN_PLAN = [(2, 3), (3, 5), (5, 7), (7, 11)]


def quote(text):
    out = ['"']
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch in "\n\r\t":
            out.append({"\n": "\\n", "\r": "\\r", "\t": "\\t"}[ch])
        elif ord(ch) < 0x20 or ch in "<>&" or ch in "\u2028\u2029":
            out.append("\\u%04x" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def layout(value, depth=0):
    inner, outer = "  " * (depth + 1), "  " * depth
    if isinstance(value, dict):
        body = ",\n".join(f"{inner}{quote(k)}: {layout(v, depth + 1)}" for k, v in value.items())
        return "{\n" + body + "\n" + outer + "}"
    if isinstance(value, list):
        return "[\n" + ",\n".join(inner + layout(v, depth + 1) for v in value) + "\n" + outer + "]"
    if isinstance(value, str):
        return quote(value)
    return str(value)


def report(program, description):
    doc = {"description": description, "q": Q, "n_ring": N, "m": M, "nvec": NVEC, "xi": XI}
    if program == "pedvec":
        doc["tag_a_hex"] = b"mirel.dkg2.A.v1".hex()
        doc["tag_b_hex"] = b"mirel.dkg2.B.v1".hex()
    doc["entries"] = [entry(program, t, n) for t, n in RUN_PLAN]
    return (layout(doc) + "\n").encode("utf-8")


def compare(got, want, path, problems):
    if isinstance(want, dict):
        for k, w in want.items():
            compare(got.get(k), w, f"{path}/{k}", problems)
    elif isinstance(want, list):
        for i, w in enumerate(want):
            compare(got[i] if got is not None and i < len(got) else None, w, f"{path}/{i}", problems)
    elif got != want:
        problems.append(f"{path}: reproduced {got}, shipped {want}")


# --- component files (§11) ----------------------------------------------------------------

def key_of(c):
    """The search key of counter c: c as 8 bytes LE, then 24 zero bytes."""
    return c.to_bytes(8, "little") + bytes(24)


class Checker:
    """Collects the differences of one component file."""

    def __init__(self, name):
        self.name, self.problems, self.tests = name, [], 0

    def same(self, where, got, want):
        if got != want:
            g, w = repr(got), repr(want)
            if len(g) + len(w) > 240:
                g, w = g[:110] + "...", w[:110] + "..."
            self.problems.append(f"{self.name} {where}: reproduced {g}, shipped {w}")


def check_bytes(ck, where, data, want):
    """want is {length, hex} or {length, sha256, head_hex, tail_hex} (§11)."""
    ck.same(f"{where} length", len(data), want["length"])
    if "hex" in want:
        ck.same(f"{where} hex", data.hex(), want["hex"])
    else:
        ck.same(f"{where} sha256", sha(data), want["sha256"])
        ck.same(f"{where} head_hex", data[:32].hex(), want["head_hex"])
        ck.same(f"{where} tail_hex", data[-32:].hex(), want["tail_hex"])


def check_keyed_stream(ck, doc):
    prefixes = {}

    def prefix(key, n):
        got = prefixes.get(key, b"")
        if len(got) < n:
            got = Stream(key).read(n)
            prefixes[key] = got
        return got[:n]

    for t in doc["tests"]:
        key, where, want = bytes.fromhex(t["input"]["key_hex"]), t["name"], t["expected"]
        if "root_h0_hex" in want:
            ck.same(where, Stream(key).h0.hex(), want["root_h0_hex"])
        elif "length" in t["input"]:
            check_bytes(ck, where, prefix(key, t["input"]["length"]), want)
        else:
            s = Stream(key)
            for i, (n, w) in enumerate(zip(t["input"]["reads"], want["reads"])):
                ck.same(f"{where} read {i} offset", s.offset, w["offset"])
                check_bytes(ck, f"{where} read {i}", s.read(n), {k: v for k, v in w.items()
                                                                   if k != "offset"})
        ck.tests += 1


class Replay:
    """A stream's bytes, computed once and read again from the start by every Fill made on it:
    one key's draws under the sampler and under a variant, from the same bytes."""

    def __init__(self, key):
        self.stream, self.data = Stream(key), b""
        self.offset = 0

    def fresh(self):
        self.offset = 0
        return self

    def read(self, n):
        if len(self.data) < self.offset + n:
            self.data += self.stream.read(self.offset + n - len(self.data))
        out = self.data[self.offset:self.offset + n]
        self.offset += n
        return out


_COUNTER_STREAMS = {}


def counter_stream(c):
    """The stream of key(c) from its start, its bytes hashed once for every search that reads
    them (the searches of both samplers scan the same counters)."""
    if c not in _COUNTER_STREAMS:
        _COUNTER_STREAMS[c] = Replay(key_of(c))
    return _COUNTER_STREAMS[c].fresh()


def first_uniform_fill(c):
    log = {}
    uniform_poly(counter_stream(c), log)
    return log


def accept_test(candidates_hex):
    """§4 steps 1 and 2 fed candidates: each one's 8 bytes read BE, masked, kept if below Q."""
    out = []
    for h in candidates_hex:
        v = int.from_bytes(bytes.fromhex(h), "big") & ((1 << 49) - 1)
        out.append({"value": v, "accepted": v < Q})
    return out


def byte_order_same_count(c):
    """§11: the first fill of key(c) read with LE candidates takes as many candidates as the
    fill (BE candidates) does."""
    s, data, counts = counter_stream(c), b"", []
    for order in ("big", "little"):
        kept, candidates, at = 0, 0, 0
        while kept < N:
            if at + 8 > len(data):
                data += s.read(1024)
            v = int.from_bytes(data[at:at + 8], order) & ((1 << 49) - 1)
            kept, candidates, at = kept + (v < Q), candidates + 1, at + 8
        counts.append(candidates)
    return counts[0] == counts[1]


def check_uniform(ck, doc, full):
    for t in doc["tests"]:
        where, want = t["name"], t["expected"]
        if "candidates_hex" in t["input"]:
            ck.same(f"{where} candidates", accept_test(t["input"]["candidates_hex"]),
                    want["candidates"])
            ck.tests += 1
            continue
        key = bytes.fromhex(t["input"]["key_hex"])
        s = Stream(key)
        if "fills" in want:
            for i, w in enumerate(want["fills"]):
                log = {}
                p = uniform_poly(s, log)
                got = {"stream_offset": log["start"], "stream_bytes": 1024 * log["chunks"],
                       "candidates": log["candidates"], "rejected": len(log["rejected"]),
                       "first_rejected_candidates": log["rejected"][:8],
                       "ends_at_chunk_end": 8 * log["candidates"] == 1024 * log["chunks"],
                       "wire_sha256": sha(wire_poly(p)), "words": p,
                       "first_words": p[:4], "last_words": p[-4:]}
                for k, v in w.items():
                    ck.same(f"{where} fill {i} {k}", got[k], v)
        else:
            raw, logs = [], []
            for _ in range(M):
                row = []
                for _ in range(NVEC):
                    log = {}
                    row.append(uniform_poly(s, log))
                    logs.append(log)
                raw.append(row)
            ck.same(f"{where} stream_bytes", s.offset, want["stream_bytes"])
            ck.same(f"{where} rejected", sum(len(g["rejected"]) for g in logs), want["rejected"])
            ck.same(f"{where} coefficient form", sha(wire_matrix(raw)),
                    want["coefficient_form_wire_sha256"])
            held = [[[x * MONT % Q for x in ntt(p)] for p in row] for row in raw]
            ck.same(f"{where} NTT, Montgomery form", sha(wire_matrix(held)),
                    want["ntt_montgomery_wire_sha256"])
        search = t["input"].get("search")
        if search:
            ck.same(f"{where} key", key, key_of(search["counter"]))
            check = search["check"]
            fills = [first_uniform_fill(c) for c in range(check["bound"])]
            if t["name"] == "most_rejected":
                best = max(range(len(fills)), key=lambda c: (len(fills[c]["rejected"]), -c))
                ck.same(f"{where} check", [best, len(fills[best]["rejected"])],
                        [check["counter"], check["rejected"]])
            elif t["name"] == "byte_order_same_counts":
                ck.same(f"{where} predicate", byte_order_same_count(search["counter"]), True)
                ck.same(f"{where} check",
                        [c for c in range(check["bound"]) if byte_order_same_count(c)],
                        check["counters"])
            else:
                ends = [c for c, g in enumerate(fills) if 8 * g["candidates"] == 1024 * g["chunks"]]
                ck.same(f"{where} check", ends, check["counters"])
        ck.tests += 1


# The rare paths of coefficient 0's first attempt (§11's table), by test name.
FIRST_PATHS = {
    "tail": lambda w: w["attempts"][0]["path"] == "tail",
    "tail_repeated": lambda w: w["attempts"][0]["path"] == "tail"
    and len(w["attempts"][0]["tail_iterations"]) >= 2,
    "wedge_accepted": lambda w: w["attempts"][0]["path"] == "wedge_accepted",
    "wedge_rejected": lambda w: w["attempts"][0]["path"] == "wedge_rejected",
    "strip_1": lambda w: w["attempts"][0]["strip"] == 1,
    "bound_rejected": lambda w: w["attempts"][0]["path"] != "tail"
    and w["attempts"][0].get("beyond_bound", False),
    "zero_with_sign_0": lambda w: len(w["attempts"]) == 1 and w["attempts"][0]["path"] == "fast"
    and w["c"] == 0 and w["sign"] == 0,
}


def first_coefficient(c):
    log = []
    gaussian_coefficient(Fill(counter_stream(c)), log)
    return log[0]


def first_walks(replay, count, variant):
    """The walks of the first count coefficients of the first polynomial of a Replay."""
    f, log = Fill(replay.fresh()), []
    for _ in range(count):
        gaussian_coefficient(f, log, variant)
    return log


def variant_walk_differs(c, variant):
    """§11: coefficient 0's walk under the variant differs in anything the file shows."""
    r = counter_stream(c)
    return first_walks(r, 1, None) != first_walks(r, 1, variant)


def variant_values_differ(c, variant):
    """§11: the first differing coefficient of the first polynomial under the variant, with its
    value and the variant's (the file's differs_at), or None."""
    r = counter_stream(c)
    right, other = first_walks(r, N, None), first_walks(r, N, variant)
    for k, (a, b) in enumerate(zip(right, other)):
        if a["value"] != b["value"]:
            return {"coefficient": k, "value": a["value"], "variant_value": b["value"]}
    return None


def check_walk(ck, where, got, want):
    ck.same(f"{where} attempts", len(got["attempts"]), len(want["attempts"]))
    for i, (g, w) in enumerate(zip(got["attempts"], want["attempts"])):
        for k, v in w.items():
            if k in ("x",):
                ck.same(f"{where} attempt {i} x", g["x"], float(v))
            elif k == "tail_iterations":
                for n, (gi, wi) in enumerate(zip(g[k], v)):
                    ck.same(f"{where} attempt {i} tail {n}",
                            [gi["w1"], gi["w2"], gi["x"], gi["y"], gi["accepted"]],
                            [wi["w1"], wi["w2"], float(wi["x"]), float(wi["y"]), wi["accepted"]])
                ck.same(f"{where} attempt {i} tail iterations", len(g[k]), len(v))
            else:
                ck.same(f"{where} attempt {i} {k}", g.get(k, False), v)
    for k in ("c", "sign", "value"):
        ck.same(f"{where} {k}", got[k], want[k])


SAMPLER_STATS = ("stream_bytes", "wedge_tests", "wedge_rejections", "tail_iterations",
                 "bound_rejections")


def gaussian_polys(key, count):
    """count consecutive Gaussian polynomials from the stream of key, each with its walk log and
    the sampler statistics the component file gives for it."""
    s = Stream(key)
    for _ in range(count):
        log = {}
        p = gaussian_poly(s, log)
        attempts = [a for w in log["walks"] for a in w["attempts"]]
        stats = {"stream_bytes": 1024 * log["chunks"],
                 "wedge_tests": sum(a["path"].startswith("wedge") for a in attempts),
                 "wedge_rejections": sum(a["path"] == "wedge_rejected" for a in attempts),
                 "tail_iterations": sum(len(a.get("tail_iterations", [])) for a in attempts),
                 "bound_rejections": sum(a.get("beyond_bound", False) for a in attempts)}
        yield p, log, stats


class FixedBytes:
    """A stream of given bytes followed by zero bytes: a step of the sampler fed its slots."""

    def __init__(self, data):
        self.data, self.offset = data, 0

    def read(self, n):
        out = self.data[self.offset:self.offset + n]
        self.offset += n
        return out + bytes(n - len(out))


def slots_answer(data):
    """Coefficient 0 drawn from given slots (§6.2, §6.3): its walk and its word."""
    f, walks = Fill(FixedBytes(data)), []
    gaussian_coefficient(f, walks)
    gaussian_coefficient(f, walks)
    slots = walks[1]["attempts"][0]["slot"] - walks[0]["attempts"][0]["slot"]
    return {"first_coefficient": answer_walk(walks[0], slots),
            "word": coefficient_word(walks[0]["c"], walks[0]["sign"])}


def wedge_slot_bytes(u, w):
    return u.to_bytes(4, "little") + bytes(4) + w.to_bytes(8, "little")


def first_path(data, variant):
    f, walks = Fill(FixedBytes(data)), []
    gaussian_coefficient(f, walks, variant)
    return walks[0]["attempts"][0]["path"]


def f32_step(x, k):
    """The single k steps above the single x (below it for k < 0)."""
    for _ in range(abs(k)):
        if x == 0:
            x = math.copysign(struct.unpack("<f", struct.pack("<I", 1))[0], k)
            continue
        bits = struct.unpack("<I", struct.pack("<f", x))[0]
        bits += 1 if (x > 0) == (k > 0) else -1  # the magnitude grows away from zero
        x = struct.unpack("<f", struct.pack("<I", bits))[0]
    return x


def round_half_away(v):
    return math.floor(v) + (1 if v - math.floor(v) >= 0.5 else 0)


def find_wedge_flip(variant):
    """§11's scan for a wedge test whose decision flips under the variant: (u, w) or None."""
    top = 9007199254740991.0
    for i in range(2, 128):
        j = KN[i] - (KN[i] & 0x7F) + i
        if j < KN[i]:
            j += 128
        for _ in range(64):
            x = float(j) * WN[i]
            e = math.exp((-0.5 * x) * x)
            span = FN[i - 1] - FN[i]
            near = f32((f32(e) - FN[i]) / span)
            words = [round_half_away(min(max(f32_step(near, k), 0.0), 1.0) * top)
                     for k in range(-4, 5)]
            mid = round_half_away(min(max((e - FN[i]) / span, 0.0), 1.0) * top)
            words += [mid + d for d in range(-8, 9)]
            for w in words:
                data = wedge_slot_bytes(j, w % (1 << 53))
                if first_path(data, None) != first_path(data, variant):
                    return j, w % (1 << 53)
            j += 128
    return None


def gaussian_final_steps(steps):
    return [coefficient_word(s["c"], s["sign"]) for s in steps]


def gaussian_deviates(deviates):
    """§6.3 steps 1 to 3 fed a deviate: beyond the bound, or c and the word."""
    out = []
    for d in deviates:
        x = float(d["x"])
        if x * SIGMA > BOUND:
            out.append({"beyond_bound": True})
        else:
            c = final_magnitude(x)
            out.append({"beyond_bound": False, "c": c, "word": coefficient_word(c, d["sign"])})
    return out


def check_gaussian(ck, doc, full):
    for t in doc["tests"]:
        where, want = t["name"], t["expected"]
        if "final_steps" in t["input"]:
            ck.same(f"{where} words", gaussian_final_steps(t["input"]["final_steps"]),
                    want["words"])
            ck.tests += 1
            continue
        if "deviates" in t["input"]:
            ck.same(f"{where} steps", gaussian_deviates(t["input"]["deviates"]), want["steps"])
            ck.tests += 1
            continue
        if "slots_hex" in t["input"]:
            data = b"".join(bytes.fromhex(h) for h in t["input"]["slots_hex"])
            ck.same(f"{where} answer", slots_answer(data), want)
            search = t["input"]["search"]
            found = find_wedge_flip(search["variant"])
            ck.same(f"{where} scan", found and wedge_slot_bytes(*found), data)
            ck.same(f"{where} variant_path", first_path(data, search["variant"]),
                    search["variant_path"])
            ck.tests += 1
            continue
        key = bytes.fromhex(t["input"]["key_hex"])
        total = dict.fromkeys(SAMPLER_STATS, 0)
        for i, (p, log, stats) in enumerate(gaussian_polys(key, t["input"]["polynomials"])):
            for k in total:
                total[k] += stats[k]
            w = want["polynomials"][i]
            ck.same(f"{where} poly {i} stream_offset", log["start"], w["stream_offset"])
            ck.same(f"{where} poly {i} sampler_stats", stats, w["sampler_stats"])
            ck.same(f"{where} poly {i} wire_sha256", sha(wire_poly(p)), w["wire_sha256"])
            if "values" in w:
                ck.same(f"{where} poly {i} values", [wk["value"] for wk in log["walks"]],
                        w["values"])
            if "first_coefficient" in w:
                walk = log["walks"][0]
                slots = [a["slot"] for a in walk["attempts"]]
                ck.same(f"{where} poly {i} first slot", slots[0], 0)
                check_walk(ck, f"{where} poly {i} coefficient 0", walk, w["first_coefficient"])
        if "total_sampler_stats" in want:
            ck.same(f"{where} total_sampler_stats", total, want["total_sampler_stats"])
        search = t["input"].get("search")
        if search and "variant" in search:
            variant, check = search["variant"], search["check"]
            ck.same(f"{where} variant", variant in VARIANTS, True)
            ck.same(f"{where} key", key, key_of(search["counter"]))
            if where.endswith("_walk"):
                ck.same(f"{where} predicate", variant_walk_differs(search["counter"], variant),
                        True)
                if check["bound"] <= 4096 or full:
                    ck.same(f"{where} check", [c for c in range(check["bound"])
                                               if variant_walk_differs(c, variant)],
                            check["counters"])
            else:
                ck.same(f"{where} differs_at", variant_values_differ(search["counter"], variant),
                        search["differs_at"])
                if check["bound"] <= 4096 or full:
                    ck.same(f"{where} check", [c for c in range(check["bound"])
                                               if variant_values_differ(c, variant)],
                            check["counters"])
        elif search:
            name = where.removeprefix("first_coefficient_")
            ck.same(f"{where} key", key, key_of(search["counter"]))
            ck.same(f"{where} predicate", FIRST_PATHS[name](first_coefficient(search["counter"])),
                    True)
            check = search["check"]
            if check["bound"] <= 4096 or full:
                found = [c for c in range(check["bound"])
                         if FIRST_PATHS[name](first_coefficient(c))]
                ck.same(f"{where} check", found, check["counters"])
        ck.tests += 1


def check_ntt(ck, doc):
    for t in doc["tests"]:
        a, want = t["input"]["words"], t["expected"]
        f = ntt(a)
        ck.same(f"{t['name']} forward", f, want["forward"])
        ck.same(f"{t['name']} forward_montgomery", [x * MONT % Q for x in f],
                want["forward_montgomery"])
        ck.same(f"{t['name']} inverse", intt(a), want["inverse"])
        ck.same(f"{t['name']} inverse of forward", intt(f), a)
        ck.tests += 1


def check_wire(ck, doc):
    for t in doc["tests"]:
        kind, where, want = t["input"]["type"], t["name"], t["expected"]
        if "hex" in t["input"]:
            data = bytes.fromhex(t["input"]["hex"])
            try:
                value, end = decode(kind, data)
                got = {"result": "accepted", "bytes_read": end, "value": value}
            except Refused:
                got = {"result": "refused"}
            for k in ("result", "bytes_read", "value"):
                if k in want:
                    ck.same(f"{where} {k}", got.get(k), want[k])
        else:
            if "value" in t["input"]:
                value = t["input"]["value"]
            elif where == "vector_2_uniform":  # feldvec's A[0][0] and A[0][1] as drawn
                s = Stream(bytes(32))
                value = [[uniform_poly(s)], [uniform_poly(s)]]
            else:  # matrix_feldvec_a, as held
                value = [[[p] for p in row] for row in public_matrix(bytes(32))]
            check_bytes(ck, where, encode(kind, value), want)
        ck.tests += 1


def rounding_words(i):
    """The words of a rounding test: its list, or every tie k*2^30 + 2^29 with its offsets."""
    if "words" in i:
        return i["words"]
    r = i["ties"]
    return [k * 2 * HALF + HALF + d for k in range(r["first_k"], r["last_k"] + 1)
            for d in r["offsets"]]


def answer_rounding(t):
    r = rounded_words(rounding_words(t["input"]))
    if "words" in t["input"]:
        return {"rounded": r}
    return {"count": len(r), "first_rounded": r[:6], "last_rounded": r[-6:],
            "rounded_sha256": sha(b"".join(u64(x) for x in r))}


def check_rounding(ck, doc):
    for t in doc["tests"]:
        got = answer_rounding(t)
        for k, v in t["expected"].items():
            ck.same(f"{t['name']} {k}", got[k], v)
        ck.tests += 1


COMPONENTS = {
    "keyed-stream": lambda ck, doc, full: check_keyed_stream(ck, doc),
    "uniform-sampler": check_uniform,
    "gaussian-sampler": check_gaussian,
    "ntt": lambda ck, doc, full: check_ntt(ck, doc),
    "wire-format": lambda ck, doc, full: check_wire(ck, doc),
    "rounding": lambda ck, doc, full: check_rounding(ck, doc),
}


def check_components(kat, full):
    failed = False
    for name, check in COMPONENTS.items():
        with open(os.path.join(kat, "components", f"{name}.json"), encoding="utf-8") as f:
            doc = json.load(f)
        ck = Checker(name)
        check(ck, doc, full)
        if ck.tests != doc["number_of_tests"] or ck.tests != len(doc["tests"]):
            ck.problems.append(f"{name}: {ck.tests} tests checked of {doc['number_of_tests']}")
        print(f"components/{name}.json: "
              f"{'differs' if ck.problems else f'all {ck.tests} tests reproduced'}")
        for p in ck.problems[:20]:
            print("  " + p)
        failed |= bool(ck.problems)
    return failed


def check_layout(kat):
    """Every JSON file under kat/ is what json.dumps(indent=2, ensure_ascii=False) writes."""
    failed = False
    for root, dirs, files in os.walk(kat):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".json"):
                with open(os.path.join(root, name), "rb") as f:
                    data = f.read()
                text = json.dumps(json.loads(data), indent=2, ensure_ascii=False) + "\n"
                if text.encode("utf-8") != data:
                    failed = True
                    print(f"{os.path.relpath(os.path.join(root, name), kat)}: not the layout "
                          "of json.dumps(indent=2, ensure_ascii=False)")
    if not failed:
        print("every JSON file under kat/ has the layout of json.dumps(indent=2, "
              "ensure_ascii=False)")
    return failed


def run_with_mistake(name, args):
    """This file run on ARGS with mistake NAME of tools/mistakes.py planted in its source. The
    asserts are compiled out: they cross-check this code, which the mistake means to change."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import mistakes
    with open(__file__, encoding="utf-8") as f:
        source = mistakes.plant(name, f.read())
    sys.argv[1:] = args
    code = compile(source, f"{__file__} (mistake {name})", "exec", optimize=1)
    exec(code, {"__name__": "__main__", "__file__": __file__})


def main():
    args = sys.argv[1:]
    if args[:1] == ["--mistake"] and len(args) >= 2:
        return run_with_mistake(args[1], args[2:])
    if args[:1] == ["--answer"] and len(args) == 2:
        return answer_main(args[1])
    full = "--full" in args
    negative = "--negative" in args
    literal = "--literal" in args
    args = [a for a in args if a not in ("--full", "--negative", "--literal")]
    here = os.path.dirname(os.path.abspath(__file__))
    kat = args[0] if args else os.path.join(here, "..", "kat")
    failed = False
    if literal:
        for program in ("feldvec", "pedvec"):
            with open(os.path.join(kat, f"{program}-negative.json"), "rb") as f:
                doc = json.loads(f.read())
            problems, fails = [], {}
            count = check_negative(program, doc, problems, fails)
            outside = fails.pop("outside", 0)
            hardening = sum(1 for g in doc["test_groups"] for tc in g["tests"]
                            if tc["rule"] == "hardening")
            by_check = ", ".join(f"{k} {v}" for k, v in sorted(fails.items()))
            print(f"{program}-negative.json: {count} tests; the protocol read literally fails "
                  f"{sum(fails.values())} ({by_check}"
                  f"; {outside} of them outside its preconditions), the file marks {hardening} "
                  f"hardening: {'the rules do not hold' if problems else 'exactly those'}")
            for p in problems[:20]:
                print("  " + p)
            failed |= bool(problems)
        return 1 if failed else 0
    if negative:
        for program in ("feldvec", "pedvec"):
            with open(os.path.join(kat, f"{program}-negative.json"), "rb") as f:
                doc = json.loads(f.read())
            problems = []
            count = check_negative(program, doc, problems)
            print(f"{program}-negative.json: {count} tests, "
                  f"{'differs' if problems else 'every test reproduced'}")
            for p in problems[:20]:
                print("  " + p)
            failed |= bool(problems)
        return 1 if failed else 0
    for program in ("feldvec", "pedvec"):
        with open(os.path.join(kat, f"{program}.json"), "rb") as f:
            shipped_bytes = f.read()
        shipped = json.loads(shipped_bytes)
        if full:
            got = report(program, shipped["description"])
            same = got == shipped_bytes
            print(f"{program}: {len(got)} bytes, sha256 {hashlib.sha256(got).hexdigest()}, "
                  f"{'byte-identical with' if same else 'DIFFERENT from'} the shipped file")
            failed |= not same
            if program == "pedvec":
                for kind, (count, least) in MARGINS.items():
                    print(f"  {kind}: {count} values, the closest {least:.0f} ulps from a change")
            continue
        problems = []
        compare(entry(program, 2, 3), shipped["entries"][0], f"{program}/entries/0", problems)
        print(f"{program} (2, 3): {'differs' if problems else 'every member reproduced'}")
        for p in problems:
            print("  " + p)
        failed |= bool(problems)
    failed |= check_components(kat, full)
    failed |= check_layout(kat)
    return 1 if failed else 0



# --- answering request files (dkgtrace prompt DIR) ----------------------------------------
# The answer mode reads DIR/requests/NAME and writes DIR/responses/NAME for each request file,
# computed from the guide and kat/README.md as above: report entries, negative round-2 tests,
# accumulated digests. It never reads DIR/expected/.

def answer_matrices(program, cache={}):
    """The program's public matrices, computed once."""
    if program not in cache:
        if program == "feldvec":
            cache[program] = [public_matrix(bytes(32))]
        else:
            cache[program] = [public_matrix(blake3(b"mirel.dkg2.A.v1")),
                              public_matrix(blake3(b"mirel.dkg2.B.v1"))]
    return cache[program]


def answer_report(req):
    tests = []
    for t in req["tests"]:
        tests.append({"tc_id": t["tc_id"], **entry(req["program"], t["t"], t["n"])})
    return tests


def answer_accumulated(req):
    records = {}  # (program, n) -> the records of t = 1..n-1, in order

    def records_of(program, n):
        if (program, n) not in records:
            records[(program, n)] = [(layout(entry(program, t, n), 2) + "\n").encode("utf-8")
                                     for t in range(1, n)]
        return records[(program, n)]

    tests = []
    for t in req["tests"]:
        if "n" in t:
            tests.append({"tc_id": t["tc_id"], "per_n": sha(b"".join(records_of(t["program"], t["n"])))})
        else:
            every = [r for n in range(2, t["max_n"] + 1) for r in records_of(t["program"], n)]
            tests.append({"tc_id": t["tc_id"], "entries": len(every), "all": sha(b"".join(every))})
    return tests


class Malformed(Exception):
    pass


def decode_vector(data, length):
    """A Vector of `length` Poly of one row of N words, from its whole wire bytes; Malformed for
    any other count, shape or length."""
    def word(pos):
        if pos + 8 > len(data):
            raise Malformed("truncated")
        return int.from_bytes(data[pos:pos + 8], "little")
    if word(0) != length:
        raise Malformed("count")
    pos, polys = 8, []
    for _ in range(length):
        if word(pos) != 1 or word(pos + 8) != N:
            raise Malformed("shape")
        pos += 16
        polys.append([word(pos + 8 * i) for i in range(N)])
        pos += 8 * N
    if pos != len(data):
        raise Malformed("trailing bytes")
    return polys


def sender_fault(program, t, j, msg):
    """Whether the sender's messages fail round 2 at receiver j (count, shapes, words below Q,
    the commitment equation), and else its decoded share, blind and commitments."""
    mats = answer_matrices(program)
    try:
        if len(msg["commitments_wire_hex"]) != t:
            return True, None
        share = decode_vector(bytes.fromhex(msg["share_wire_hex"]), NVEC)
        blind = decode_vector(bytes.fromhex(msg["blind_wire_hex"]), NVEC) if program == "pedvec" else None
        commits = [decode_vector(bytes.fromhex(c), M) for c in msg["commitments_wire_hex"]]
    except Malformed:
        return True, None
    for v in [share] + ([blind] if blind else []) + commits:
        if any(w >= Q for p in v for w in p):
            return True, None
    lhs = mat_vec(mats[0], [ntt(p) for p in share])
    if blind:
        lhs = add_vec(lhs, mat_vec(mats[1], [ntt(p) for p in blind]))
    x = j + 1
    rhs = [[0] * N for _ in range(M)]
    for c in reversed(commits):
        rhs = [[(o * x + y) % Q for o, y in zip(op, cp)] for op, cp in zip(rhs, c)]
    if lhs != rhs:
        return True, None
    return False, (share, blind, commits)


def receive(program, t, j, msgs, checked):
    """Round 2 of receiver j on every sender's messages (§7, kat/README.md's checking order):
    the response members, and the receiver's secret share when it accepts. checked caches the
    verdict of messages not changed, by sender."""
    objects = ["share_wire_hex"] + (["blind_wire_hex"] if program == "pedvec" else []) + ["commitments_wire_hex"]
    n = len(msgs)
    blamed = next((s for s in range(n) if any(msgs[s].get(o) is None for o in objects)), None)
    decoded = []
    for s in range(n):
        if blamed is not None:
            break
        if s in checked:
            fault, d = checked[s]
        else:
            fault, d = sender_fault(program, t, j, msgs[s])
        if fault:
            blamed = s
        decoded.append(d)
    if blamed is not None:
        return {"result": "invalid", "blamed_sender": blamed}, None
    out = {"result": "valid", "blamed_sender": None}
    share = [[0] * N for _ in range(NVEC)]
    for d in decoded:
        share = add_vec(share, d[0])
    out["secret_share_sha256"] = sha(wire_vector(share))
    if program == "pedvec":
        blind = [[0] * N for _ in range(NVEC)]
        for d in decoded:
            blind = add_vec(blind, d[1])
        out["blind_share_sha256"] = sha(wire_vector(blind))
    out["rounded_key_sha256"] = sha(wire_vector(rounded([d[2][0] for d in decoded])))
    return out, share


def reconstruct(who, shares):
    """The secret at 0 of the receivers who (points j + 1) from their secret shares."""
    out = [[0] * N for _ in range(NVEC)]
    for j in who:
        lam = 1
        for m in who:
            if m != j:
                lam = lam * (m + 1) * pow(m - j, -1, Q) % Q
        out = [[(o + lam * x) % Q for o, x in zip(op, sp)] for op, sp in zip(out, shares[j])]
    return out


def answer_multi_receiver(program, test):
    """Every receiver of one entry at once: each one's round 2, what commitments each saw, and
    which secret every t-subset of their secret shares reconstructs."""
    t, n = test["t"], test["n"]
    r1 = {r["sender"]: r for r in test["round1"]}

    def sent(s, j):
        m = {"sender": s, "share_wire_hex": r1[s]["shares_wire_hex"][j],
             "commitments_wire_hex": r1[s]["commitments_wire_hex"]}
        if program == "pedvec":
            m["blind_wire_hex"] = r1[s]["blinds_wire_hex"][j]
        return m

    receivers, shares, honest, seen = [], {}, {}, {}
    for rj in test["receivers"]:
        j = rj["receiver"]
        changed = {m["sender"]: m for m in rj["messages"]}
        msgs = [{**sent(s, j), **changed.get(s, {})} for s in range(n)]
        out, share = receive(program, t, j, msgs, {})
        view = []
        for a in range(n):
            commits = b"".join(bytes.fromhex(c) for c in msgs[a]["commitments_wire_hex"])
            v = {"sender": a, "commitments_sha256": sha(commits)}
            if program == "pedvec":
                v["commit_digest_hex"] = blake3(commits).hex()
            view.append(v)
            seen.setdefault(a, set()).add(v["commitments_sha256"])
        receivers.append({"receiver": j, **out, "commitments_seen": view})
        shares[j] = share
        total = [[0] * N for _ in range(NVEC)]
        for s in range(n):
            total = add_vec(total, decode_vector(bytes.fromhex(sent(s, j)["share_wire_hex"]), NVEC))
        honest[j] = total
    subsets = [list(who) for who in itertools.combinations(range(n), t)]
    dealt = sha(wire_vector(reconstruct(subsets[0], honest)))
    # A subset holding a receiver that refused has no secret to reconstruct.
    secrets = [sha(wire_vector(reconstruct(who, shares)))
               if all(shares[j] is not None for j in who) else None for who in subsets]
    return {"tc_id": test["tc_id"], "receivers": receivers,
            "commitments_agree": all(len(h) == 1 for h in seen.values()),
            "rounded_keys_agree": len({r.get("rounded_key_sha256") for r in receivers}) == 1,
            "dealt_secret_sha256": dealt,
            "subsets": [{"receivers": who, "secret_sha256": h, "is_dealt_secret": h == dealt}
                        for who, h in zip(subsets, secrets)],
            "distinct_secrets": len(set(secrets))}


def decoded_messages(program, msgs):
    """The messages as round2 takes them ({object: {sender: value}}, an absent one left out),
    each decoded from its whole wire bytes; one that is not exactly one vector's bytes (cut
    short, or bytes after it) stays bytes, which round2 refuses where the checking order
    reaches its decoding."""
    objs = ["share", "blind"] if program == "pedvec" else ["share"]
    out = {o: {} for o in objs + ["commitments"]}

    def whole(h):
        data = bytes.fromhex(h)
        try:
            value, end = decode("Vector[Poly]", data)
        except Refused:
            return data
        return value if end == len(data) else data

    for s, m in enumerate(msgs):
        for o in objs:
            if m.get(o + "_wire_hex") is not None:
                out[o][s] = whole(m[o + "_wire_hex"])
        if m.get("commitments_wire_hex") is not None:
            out["commitments"][s] = [whole(c) for c in m["commitments_wire_hex"]]
    return out


def first_failure(program, t, j, msgs):
    """The check that finds the first fault of an invalid test, with its sender and object, as
    the guide's round 2 names them."""
    decoded = decoded_messages(program, msgs)
    verdict, why = round2(program, t, len(msgs), j, decoded, answer_matrices(program))
    if verdict == "valid":
        return None
    return {"check": why[0], "sender": why[1], "object": why[2]}


def answer_negative(req):
    program, tests = req["program"], []
    for g in req["test_groups"]:
        t, n, j = g["t"], g["n"], g["receiver"]
        honest = {m["sender"]: m for m in g["messages"]}
        checked = {}  # the honest messages' verdicts, by sender
        for test in g["tests"]:
            changed = {m["sender"]: m for m in test["messages"]}
            msgs = [{**honest[s], **changed.get(s, {})} for s in range(n)]
            for s in range(n):
                if s not in changed and s not in checked:
                    checked[s] = sender_fault(program, t, j, msgs[s])
            out, _ = receive(program, t, j, msgs,
                             {s: v for s, v in checked.items() if s not in changed})
            if out["result"] == "invalid":
                why = first_failure(program, t, j, msgs)
                if why is not None:
                    out["first_failure"] = why
            tests.append({"tc_id": test["tc_id"], **out})
    for test in req.get("multi_receiver_tests", []):
        tests.append(answer_multi_receiver(program, test))
    return tests

def answer_bytes(data):
    """Bytes in every form the component files use (§11): the whole hex, or the length, SHA-256
    and first and last 32 bytes; validate compares the form the expected file has."""
    out = {"length": len(data), "sha256": sha(data), "head_hex": data[:32].hex(),
           "tail_hex": data[-32:].hex() if data else ""}
    if len(data) <= 4096:
        out["hex"] = data.hex()
    return out


def answer_keyed_stream(t):
    key, i = bytes.fromhex(t["input"]["key_hex"]), t["input"]
    if "length" in i:
        return answer_bytes(Stream(key).read(i["length"]))
    if "reads" in i:
        s, reads = Stream(key), []
        for n in i["reads"]:
            offset = s.offset
            reads.append({"offset": offset, **answer_bytes(s.read(n))})
        return {"reads": reads}
    return {"root_h0_hex": Stream(key).h0.hex()}


def answer_uniform(t):
    i = t["input"]
    if "candidates_hex" in i:
        return {"candidates": accept_test(i["candidates_hex"])}
    s = Stream(bytes.fromhex(i["key_hex"]))
    if "fills" in i:
        fills = []
        for _ in range(i["fills"]):
            log = {}
            p = uniform_poly(s, log)
            fills.append({"stream_offset": log["start"], "stream_bytes": 1024 * log["chunks"],
                          "candidates": log["candidates"], "rejected": len(log["rejected"]),
                          "first_rejected_candidates": log["rejected"][:8],
                          "ends_at_chunk_end": 8 * log["candidates"] == 1024 * log["chunks"],
                          "wire_sha256": sha(wire_poly(p)), "words": p,
                          "first_words": p[:4], "last_words": p[-4:]})
        return {"fills": fills}
    raw, rejected = [], 0
    for _ in range(i["rows"]):
        row = []
        for _ in range(i["columns"]):
            log = {}
            row.append(uniform_poly(s, log))
            rejected += len(log["rejected"])
        raw.append(row)
    held = [[[x * MONT % Q for x in ntt(p)] for p in row] for row in raw]
    return {"stream_bytes": s.offset, "rejected": rejected,
            "coefficient_form_wire_sha256": sha(wire_matrix(raw)),
            "ntt_montgomery_wire_sha256": sha(wire_matrix(held))}


def answer_walk(walk, slots):
    """One coefficient's walk in the file's form: doubles as %.17g text."""
    attempts = []
    for a in walk["attempts"]:
        j = {**a, "x": "%.17g" % a["x"], "beyond_bound": a.get("beyond_bound", False)}
        if "tail_iterations" in a:
            j["tail_iterations"] = [{**it, "x": "%.17g" % it["x"], "y": "%.17g" % it["y"]}
                                    for it in a["tail_iterations"]]
        attempts.append(j)
    return {"attempts": attempts, "c": walk["c"], "sign": walk["sign"], "value": walk["value"],
            "slots": slots}


def answer_gaussian(t):
    if "final_steps" in t["input"]:
        return {"words": gaussian_final_steps(t["input"]["final_steps"])}
    if "deviates" in t["input"]:
        return {"steps": gaussian_deviates(t["input"]["deviates"])}
    if "slots_hex" in t["input"]:
        return slots_answer(b"".join(bytes.fromhex(h) for h in t["input"]["slots_hex"]))
    polys = []
    total = dict.fromkeys(SAMPLER_STATS, 0)
    for p, log, stats in gaussian_polys(bytes.fromhex(t["input"]["key_hex"]),
                                        t["input"]["polynomials"]):
        for k in total:
            total[k] += stats[k]
        walks = log["walks"]
        first_slots = walks[1]["attempts"][0]["slot"] - walks[0]["attempts"][0]["slot"]
        polys.append({"stream_offset": log["start"], "sampler_stats": stats,
                      "wire_sha256": sha(wire_poly(p)), "values": [w["value"] for w in walks],
                      "first_coefficient": answer_walk(walks[0], first_slots)})
    return {"polynomials": polys, "total_sampler_stats": total}


def answer_ntt(t):
    a = t["input"]["words"]
    f = ntt(a)
    return {"forward": f, "forward_montgomery": [x * MONT % Q for x in f], "inverse": intt(a)}


def answer_wire(t):
    i = t["input"]
    if "hex" in i:
        try:
            value, end = decode(i["type"], bytes.fromhex(i["hex"]))
            return {"result": "accepted", "bytes_read": end, "value": value}
        except Refused:
            return {"result": "refused"}
    if "value" in i:
        value = i["value"]
    elif t["name"] == "vector_2_uniform":  # the file's comment: feldvec's A[0][0], A[0][1] as drawn
        s = Stream(bytes(32))
        value = [[uniform_poly(s)], [uniform_poly(s)]]
    else:  # matrix_feldvec_a: feldvec's A as held
        value = [[[p] for p in row] for row in answer_matrices("feldvec")[0]]
    return answer_bytes(encode(i["type"], value))


COMPONENT_ANSWERS = {"keyed-stream": answer_keyed_stream, "uniform-sampler": answer_uniform,
                     "gaussian-sampler": answer_gaussian, "ntt": answer_ntt,
                     "wire-format": answer_wire, "rounding": answer_rounding}


def answer_components(req):
    answer = COMPONENT_ANSWERS[req["component"]]
    return [{"tc_id": t["tc_id"], **answer(t)} for t in req["tests"]]


ANSWERS = {"report": answer_report, "negative": answer_negative, "accumulated": answer_accumulated,
           "components": answer_components}


def answer_main(directory):
    """Answers every request file of DIR/requests/ whose kind this adapter knows, writing
    DIR/responses/ under the same names. Exit status 0, or 1 for a kind it does not know."""
    requests = os.path.join(directory, "requests")
    responses = os.path.join(directory, "responses")
    os.makedirs(responses, exist_ok=True)
    unknown = 0
    for name in sorted(os.listdir(requests)):
        with open(os.path.join(requests, name), encoding="utf-8") as f:
            req = json.load(f)
        answer = ANSWERS.get(req["kind"])
        if answer is None:
            print(f"{name}: kind {req['kind']} not answered here")
            unknown += 1
            continue
        doc = {k: req[k] for k in ("kind", "program", "component") if k in req}
        doc["tests"] = answer(req)
        with open(os.path.join(responses, name), "w", encoding="utf-8") as f:
            json.dump(doc, f, indent=1)
        print(f"{name}: {len(doc['tests'])} tests answered")
    return 1 if unknown else 0

if __name__ == "__main__":
    sys.exit(main())
