// Forward and inverse transforms of both kinds, and their lazy forms: known slots for Q,
// evaluation at the odd powers of psi, round trips, agreement of the plain and 16-way variants,
// products against a schoolbook negacyclic product, and the length checks.

#include "ringlib/ring/ntt.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ringlib/ring/modular_reduction.h"
#include "ringlib/ring/ring.h"
#include "ringlib/ring/vec_ops.h"
#include "testing/ring_q.h"
#include "testing/wide_arithmetic.h"

namespace dkgvec::ring {
namespace {

using testutil::kQ;
using testutil::RingQ;

using Row = std::vector<uint64_t>;

using testutil::MulMod;
using testutil::PowMod;
uint64_t bitrev(uint64_t j, int bits) {
  uint64_t r = 0;
  for (int i = 0; i < bits; ++i) r |= ((j >> i) & 1) << (bits - 1 - i);
  return r;
}
int log2of(uint64_t n) { return static_cast<int>(std::bit_width(n)) - 1; }

bool isPrimeByTrialDivision(uint64_t n) {
  if (n < 2) return false;
  if (n % 2 == 0 || n % 3 == 0) return n < 4;
  for (uint64_t d = 5; d * d <= n; d += 6)
    if (n % d == 0 || n % (d + 2) == 0) return false;
  return true;
}

// The largest prime below 2^50 that is 1 mod 1024, as the conjugate-invariant ring of degree
// 256 needs (Q - 1 has only 2^9).
uint64_t conjugatePrime() {
  static const uint64_t q = [] {
    uint64_t c = (uint64_t{1} << 50) - 1024 + 1;
    while (!isPrimeByTrialDivision(c)) c -= 1024;
    return c;
  }();
  return q;
}

// The largest primes below 2^61, the transforms' modulus bound, that are 1 mod 2N for N = 8
// (also 1 mod 32) and N = 256, and 1 mod 4N for N = 256 (python3: sympy.isprime, stepping down
// from 2^61 - m + 1 by m).
constexpr uint64_t kBelow61For8 = 2305843009213693921;
constexpr uint64_t kBelow61For256 = 2305843009213687297;
constexpr uint64_t kBelow61For256Conjugate = 2305843009213683713;

Ring mustRing(int64_t n, std::vector<uint64_t> moduli, NTTConstructor ctor, int64_t nthRoot) {
  errors::Result<Ring> r = NewRingWithCustomNTT(n, moduli, ctor, nthRoot);
  EXPECT_TRUE(r.ok()) << r.error().Text();
  return std::move(r).value();
}

Row randomRow(std::mt19937_64& rng, std::size_t n, uint64_t bound) {
  Row r(n);
  for (uint64_t& w : r) w = rng() % bound;
  return r;
}

// sum_i a_i * w^i mod q, w = psi^(2*bitrev(j)+1): slot j of the standard forward transform.
Row evaluateAtOddPowers(const Row& a, uint64_t psi, uint64_t q) {
  const std::size_t n = a.size();
  Row out(n);
  for (std::size_t j = 0; j < n; ++j) {
    const uint64_t w = PowMod(psi, 2 * bitrev(j, log2of(n)) + 1, q);
    uint64_t acc = 0;
    for (std::size_t i = n; i-- > 0;) acc = (MulMod(acc, w, q) + a[i]) % q;
    out[j] = acc;
  }
  return out;
}

Row schoolbookNegacyclic(const Row& a, const Row& b, uint64_t q) {
  const std::size_t n = a.size();
  std::vector<u128> plus(n, 0), minus(n, 0);  // at most 256 products below 2^98 each
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const u128 p = u128{a[i]} * b[j];
      if (i + j < n)
        plus[i + j] += p;
      else
        minus[i + j - n] += p;
    }
  Row c(n);
  for (std::size_t k = 0; k < n; ++k)
    c[k] = static_cast<uint64_t>((plus[k] % q + q - minus[k] % q) % q);
  return c;
}

TEST(NttTest, ForwardOfXHoldsPsiAndPsiTo257) {
  const Ring r = RingQ();
  const uint64_t psi = PowMod(11, (kQ - 1) / 512, kQ);
  ASSERT_EQ(psi, 182013311964515u);
  Row x(256, 0);
  x[1] = 1;
  r.SubRings[0].NTT(x, x);
  EXPECT_EQ(x[0], psi);
  EXPECT_EQ(x[1], PowMod(psi, 257, kQ));
}

TEST(NttTest, ForwardOfSpecialRows) {
  const Ring r = RingQ();
  const uint64_t c = 123456789012345;
  struct Case {
    const char* name;
    std::size_t index;  // the one nonzero input word
    uint64_t value;
    Row want;
  };
  const Case cases[] = {
      {"zero", 0, 0, Row(256, 0)},
      {"constant c", 0, c, Row(256, c)},
      {"one", 0, 1, Row(256, 1)},
      {"constant q, the same as 0", 0, kQ, Row(256, 0)},
      {"q at X^7, the same as 0", 7, kQ, Row(256, 0)},
  };
  for (const Case& k : cases) {
    Row a(256, 0);
    a[k.index] = k.value;
    r.SubRings[0].NTT(a, a);
    EXPECT_EQ(a, k.want) << k.name;
  }
}

// Slot j of the conjugate-invariant forward transform: a_0 + sum_{i>0} a_i (w^i + w^-i) with
// w = psi^(4*bitrev(j)+1), psi a primitive 4N-th root. These w are the roots of X^N - psi^N,
// and the element a_0 + sum a_i (X^i + X^-i) of Z_q[X]/(X^2N + 1) is what the row stands for.
Row evaluateConjugateInvariant(const Row& a, uint64_t psi, uint64_t q) {
  const std::size_t n = a.size();
  Row out(n);
  for (std::size_t j = 0; j < n; ++j) {
    const uint64_t w = PowMod(psi, 4 * bitrev(j, log2of(n)) + 1, q);
    const uint64_t wInv = PowMod(w, q - 2, q);
    uint64_t acc = a[0] % q, x = 1, xInv = 1;
    for (std::size_t i = 1; i < n; ++i) {
      x = MulMod(x, w, q);
      xInv = MulMod(xInv, wInv, q);
      acc = (acc + MulMod(a[i], (x + xInv) % q, q)) % q;
    }
    out[j] = acc;
  }
  return out;
}

struct Kind {
  const char* name;
  int64_t n;
  int64_t nthRoot;
  NTTConstructor ctor;
  int type;
  std::function<uint64_t()> modulus;
};

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> k = {
      {"standard N=8", 8, 16, NewNumberTheoreticTransformerStandard, 0, [] { return kQ; }},
      {"standard N=256", 256, 512, NewNumberTheoreticTransformerStandard, 0, [] { return kQ; }},
      {"conjugate-invariant N=8", 8, 32, NewNumberTheoreticTransformerConjugateInvariant, 1,
       [] { return kQ; }},
      {"conjugate-invariant N=256", 256, 1024, NewNumberTheoreticTransformerConjugateInvariant, 1,
       conjugatePrime},
      // Words of the lazy schedules come within a few q of 2^64 here.
      {"standard N=8 below 2^61", 8, 16, NewNumberTheoreticTransformerStandard, 0,
       [] { return kBelow61For8; }},
      {"standard N=256 below 2^61", 256, 512, NewNumberTheoreticTransformerStandard, 0,
       [] { return kBelow61For256; }},
      {"conjugate-invariant N=8 below 2^61", 8, 32, NewNumberTheoreticTransformerConjugateInvariant,
       1, [] { return kBelow61For8; }},
      {"conjugate-invariant N=256 below 2^61", 256, 1024,
       NewNumberTheoreticTransformerConjugateInvariant, 1, [] { return kBelow61For256Conjugate; }},
      // Root orders above each kind's own, whose inverse must still be exact. conjugatePrime() is
      // 1 mod 2048 as well.
      {"standard N=8 NthRoot=8N", 8, 64, NewNumberTheoreticTransformerStandard, 0,
       [] { return kQ; }},
      {"standard N=256 NthRoot=4N", 256, 1024, NewNumberTheoreticTransformerStandard, 0,
       conjugatePrime},
      {"standard N=256 NthRoot=8N", 256, 2048, NewNumberTheoreticTransformerStandard, 0,
       conjugatePrime},
      {"conjugate-invariant N=8 NthRoot=8N", 8, 64, NewNumberTheoreticTransformerConjugateInvariant,
       1, [] { return kQ; }},
      {"conjugate-invariant N=256 NthRoot=8N", 256, 2048,
       NewNumberTheoreticTransformerConjugateInvariant, 1, conjugatePrime},
      // 16-way cores at N = 16 and 32: the first or the second of the last three stages reduces.
      {"standard N=16", 16, 32, NewNumberTheoreticTransformerStandard, 0, [] { return kQ; }},
      {"standard N=32", 32, 64, NewNumberTheoreticTransformerStandard, 0, [] { return kQ; }},
  };
  return k;
}

// The forward transform of every kind is its closed form, with the root of the kind's own
// order (2N standard, 4N conjugate-invariant) taken from the primitive root whatever NthRoot
// is: plain variants (N = 8) and 16-way ones (N = 16, 32, 256), on random rows and on rows of
// q - 1.
TEST(NttTest, ForwardOfEveryKindIsItsClosedForm) {
  std::mt19937_64 rng(5);
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    const uint64_t q = k.modulus();
    const Ring r = mustRing(k.n, {q}, k.ctor, k.nthRoot);
    const uint64_t order = static_cast<uint64_t>(k.n) * (k.type == 0 ? 2 : 4);
    const uint64_t psi = PowMod(r.SubRings[0].Table().PrimitiveRoot, (q - 1) / order, q);
    for (const Row& a : {randomRow(rng, k.n, q), Row(k.n, q - 1)}) {
      const Row want =
          k.type == 0 ? evaluateAtOddPowers(a, psi, q) : evaluateConjugateInvariant(a, psi, q);
      Row f = a;
      r.SubRings[0].NTT(f, f);
      EXPECT_EQ(f, want);
      // ForwardLazy, which nothing in the programs calls: the same before the last reduction.
      Row lazy(a.size());
      r.SubRings[0].NTTLazy(a, lazy);
      for (std::size_t i = 0; i < lazy.size(); ++i) {
        ASSERT_LT(lazy[i], 8 * q) << "lazy slot " << i;
        ASSERT_EQ(lazy[i] % q, want[i]) << "lazy slot " << i;
      }
    }
  }
}

TEST(NttTest, BackwardInvertsForwardInPlaceAndSeparately) {
  std::mt19937_64 rng(6);
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    const uint64_t q = k.modulus();
    const Ring r = mustRing(k.n, {q}, k.ctor, k.nthRoot);
    const SubRing& s = r.SubRings[0];
    EXPECT_EQ(s.Type(), k.type);
    for (int trial = 0; trial < 4; ++trial) {
      Row a = randomRow(rng, k.n, q);
      if (trial == 0) a.assign(k.n, q - 1);
      Row f(k.n), back(k.n);
      s.NTT(a, f);
      Row inPlace = a;
      s.NTT(inPlace, inPlace);
      EXPECT_EQ(inPlace, f);
      for (uint64_t w : f) ASSERT_LT(w, q);
      s.INTT(f, back);
      EXPECT_EQ(back, a);
      s.INTT(inPlace, inPlace);
      EXPECT_EQ(inPlace, a);
      Row lazyBack(k.n);  // BackwardLazy, called nowhere in the programs, is Backward
      s.INTTLazy(f, lazyBack);
      EXPECT_EQ(lazyBack, a);
    }
  }
}

using Core = void (*)(std::span<const uint64_t>, std::span<uint64_t>, int64_t, uint64_t, uint64_t,
                      std::span<const uint64_t>);

// The two variants of each core, run on the same rows of the size the 16-way one serves, agree
// word for word once reduced.
TEST(NttTest, PlainAndSixteenWayVariantsAgreeAfterReduction) {
  struct Case {
    const char* name;
    std::size_t kind;  // index into kinds()
    bool forward;      // which table
    uint64_t bound;    // inputs below bound * q
    Core plain, unrolled;
  };
  const Case cases[] = {
      {"standard forward", 1, true, 4, detail::nttLazy, detail::nttUnrolled16Lazy},
      {"standard inverse", 1, false, 2, detail::inttLazy, detail::inttUnrolled16Lazy},
      {"conjugate-invariant forward", 3, true, 1, detail::nttConjugateInvariantLazy,
       detail::nttConjugateInvariantOddStagesLazy},
      // Inputs up to the limits of the schedules, for a modulus just below 2^61.
      {"standard forward below 2^61", 5, true, 4, detail::nttLazy, detail::nttUnrolled16Lazy},
      {"standard inverse below 2^61", 5, false, 2, detail::inttLazy, detail::inttUnrolled16Lazy},
      {"conjugate-invariant forward below 2^61", 7, true, 4, detail::nttConjugateInvariantLazy,
       detail::nttConjugateInvariantOddStagesLazy},
  };
  std::mt19937_64 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Kind& k = kinds()[c.kind];
    const uint64_t q = k.modulus();
    const Ring r = mustRing(k.n, {q}, k.ctor, k.nthRoot);
    const SubRing& s = r.SubRings[0];
    const Row& roots = c.forward ? s.Table().RootsForward : s.Table().RootsBackward;
    for (int trial = 0; trial < 4; ++trial) {
      const Row a = randomRow(rng, k.n, c.bound * q);
      Row p(k.n), u(k.n);
      c.plain(a, p, k.n, q, s.MRedConstant, roots);
      c.unrolled(a, u, k.n, q, s.MRedConstant, roots);
      reducevec(p, p, q, s.BRedConstant);
      reducevec(u, u, q, s.BRedConstant);
      EXPECT_EQ(p, u);
    }
  }
}

// The inverse cores, each with its scaling by N^-1, as INTTStandard combines them or could.
struct InverseCore {
  const char* name;
  std::function<void(const Row&, Row&, const SubRing&)> run;
};

const InverseCore kInverseCores[] = {
    {"plain core, then MRed by NInv",
     [](const Row& a, Row& out, const SubRing& s) {
       detail::inttLazy(a, out, s.N, s.Modulus, s.MRedConstant, s.Table().RootsBackward);
       mulscalarmontgomeryvec(out, s.Table().NInv, out, s.Modulus, s.MRedConstant);
     }},
    {"16-way core, then MRed by NInv",
     [](const Row& a, Row& out, const SubRing& s) {
       detail::inttUnrolled16Lazy(a, out, s.N, s.Modulus, s.MRedConstant, s.Table().RootsBackward);
       mulscalarmontgomeryvec(out, s.Table().NInv, out, s.Modulus, s.MRedConstant);
     }},
    {"16-way core, NInv in its last stage",
     [](const Row& a, Row& out, const SubRing& s) {
       detail::inttUnrolled16Scaled(a, out, s.N, s.Table().NInv, s.Modulus, s.MRedConstant,
                                    s.Table().RootsBackward);
     }},
};

// a_i = N^-1 * sum_j A_j * psi^-((2*bitrev(j)+1)*i) mod q: the inverse of the evaluation at the
// odd powers of psi, computed directly.
Row interpolateFromOddPowers(const Row& A, uint64_t psi, uint64_t q) {
  const std::size_t n = A.size();
  const uint64_t psiInv = PowMod(psi, q - 2, q), nInv = PowMod(n, q - 2, q);
  Row out(n, 0);
  for (std::size_t j = 0; j < n; ++j) {
    const uint64_t w = PowMod(psiInv, 2 * bitrev(j, log2of(n)) + 1, q);
    uint64_t wi = 1;
    for (std::size_t i = 0; i < n; ++i, wi = MulMod(wi, w, q))
      out[i] = (out[i] + MulMod(A[j] % q, wi, q)) % q;
  }
  for (uint64_t& x : out) x = MulMod(x, nInv, q);
  return out;
}

// Every inverse core, on rows of 16 (no long stage before the last), 32 and 256 words: against
// the direct interpolation for inputs anywhere below 2q (the cores' precondition), in place
// and into another row, and as the inverse of Forward.
TEST(NttTest, InverseCoresMatchDirectInterpolationAndInvertForward) {
  std::mt19937_64 rng(9);
  // At the largest modulus too, where the inputs below 2q come closest to the bounds.
  for (uint64_t q : {kQ, kBelow61For256})
    for (int64_t n : {16, 32, 256}) {
      const Ring r = mustRing(n, {q}, NewNumberTheoreticTransformerStandard, 2 * n);
      const SubRing& s = r.SubRings[0];
      const uint64_t psi = PowMod(s.Table().PrimitiveRoot, (q - 1) / (2 * n), q);
      for (const InverseCore& c : kInverseCores) {
        SCOPED_TRACE(std::string(c.name) + ", N=" + std::to_string(n) + ", q=" + std::to_string(q));
        Row lazyInput = randomRow(rng, n, 2 * q);
        lazyInput[0] = 2 * q - 1;
        Row out(n);
        c.run(lazyInput, out, s);
        EXPECT_EQ(out, interpolateFromOddPowers(lazyInput, psi, q));
        c.run(lazyInput, lazyInput, s);
        EXPECT_EQ(lazyInput, out);

        const Row a = randomRow(rng, n, q);
        Row f(n);
        s.NTT(a, f);
        c.run(f, out, s);
        EXPECT_EQ(out, a);
      }
    }
}

// NTT, Montgomery form of one factor, coefficient-wise product added to a third polynomial's
// transform, inverse: a*b + d in Z_Q[X]/(X^256 + 1).
TEST(NttTest, ProductThroughTransformsMatchesSchoolbook) {
  const Ring r = RingQ();
  std::mt19937_64 rng(8);
  const Row a = randomRow(rng, 256, kQ), b = randomRow(rng, 256, kQ), d = randomRow(rng, 256, kQ);
  Poly pa = r.NewPoly(), pb = r.NewPoly(), acc = r.NewPoly();
  std::copy(a.begin(), a.end(), pa.Coeffs[0].begin());
  std::copy(b.begin(), b.end(), pb.Coeffs[0].begin());
  std::copy(d.begin(), d.end(), acc.Coeffs[0].begin());
  r.NTT(pa, pa);
  r.NTT(pb, pb);
  r.NTT(acc, acc);
  r.MForm(pa, pa);
  r.MulCoeffsMontgomeryThenAdd(pa, pb, acc);
  r.INTT(acc, acc);
  Row want = schoolbookNegacyclic(a, b, kQ);
  for (std::size_t i = 0; i < 256; ++i) want[i] = (want[i] + d[i]) % kQ;
  EXPECT_EQ(Row(acc.Coeffs[0].begin(), acc.Coeffs[0].end()), want);
}

// The ring-level transforms need N words of each row. A first operand with longer rows gives
// the transform of its first N words; a second operand shorter than N stops with the core's
// length message.
TEST(NttTest, RingTransformsTakeNWordsOfLongerRows) {
  const Ring r = RingQ();
  std::mt19937_64 rng(12);
  const Row a = randomRow(rng, 256, kQ);
  const uint64_t psi = PowMod(11, (kQ - 1) / 512, kQ);
  Poly longer = NewPoly(264, 0), out = r.NewPoly();
  std::copy(a.begin(), a.end(), longer.Coeffs[0].begin());
  r.NTT(longer, out);
  const Row f(out.Coeffs[0].begin(), out.Coeffs[0].end());
  EXPECT_EQ(f, evaluateAtOddPowers(a, psi, kQ));
  std::copy(f.begin(), f.end(), longer.Coeffs[0].begin());
  r.INTT(longer, out);
  EXPECT_EQ(Row(out.Coeffs[0].begin(), out.Coeffs[0].end()), a);

  // A longer output, of either kind: the words past N stay as they were.
  const Ring ci =
      mustRing(256, {conjugatePrime()}, NewNumberTheoreticTransformerConjugateInvariant, 1024);
  for (const Ring* rr : {&r, &ci}) {
    Poly wide = NewPoly(264, 0);
    for (std::size_t i = 256; i < 264; ++i) wide.Coeffs[0][i] = ~uint64_t{0} - i;
    const Row tail(wide.Coeffs[0].begin() + 256, wide.Coeffs[0].end());
    rr->NTT(longer, wide);
    EXPECT_EQ(Row(wide.Coeffs[0].begin() + 256, wide.Coeffs[0].end()), tail);
    rr->INTT(longer, wide);
    EXPECT_EQ(Row(wide.Coeffs[0].begin() + 256, wide.Coeffs[0].end()), tail);
  }

  Poly shorter = NewPoly(128, 0);
  EXPECT_EXIT(r.NTT(out, shorter), testing::ExitedWithCode(2),
              "cannot nttCoreLazy: ensure that len\\(p1\\)=256, len\\(p2\\)=128");
}

std::string escapeRegex(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) out += '\\';
    out += ch;
  }
  return out;
}

TEST(NttTest, ShortRowsAndEmptyTablesStopNamingTheCause) {
  const Ring r = RingQ();
  errors::Result<Ring> rx = NewRing(256, std::vector<uint64_t>{0x40000});
  ASSERT_TRUE(rx.has_value());
  const SubRing& s = r.SubRings[0];
  const SubRing& sx = rx.value().SubRings[0];
  Row shortRow(128, 1), full(256, 1);
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {[&] { s.NTT(shortRow, shortRow); },
       "cannot nttCoreLazy: ensure that len(p1)=128, len(p2)=128 and len(roots)=256 >= N=256"},
      {[&] { s.NTT(full, shortRow); },
       "cannot nttCoreLazy: ensure that len(p1)=256, len(p2)=128 and len(roots)=256 >= N=256"},
      {[&] { sx.NTT(full, full); },
       "the ring's transform tables were not built: invalid modulus: 262144 is not prime)"},
      {[&] { s.INTT(shortRow, shortRow); },
       "cannot INTTStandard: ensure that len(p1)=128, len(p2)=128 and len(roots)=256 >= N=256"},
      {[&] { sx.INTT(full, full); },
       "the ring's transform tables were not built: invalid modulus: 262144 is not prime)"},
      {[&] { sx.NTTLazy(full, full); },
       "the ring's transform tables were not built: invalid modulus: 262144 is not prime)"},
      {[&] { sx.INTTLazy(full, full); },
       "the ring's transform tables were not built: invalid modulus: 262144 is not prime)"},
      // The inverse core below the transformer names itself.
      {[&] {
         detail::inttCoreLazy(shortRow, shortRow, 256, kQ, s.MRedConstant, s.Table().RootsBackward);
       },
       "cannot inttCoreLazy: ensure that len(p1)=128, len(p2)=128 and len(roots)=256 >= N=256"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(c.call(), testing::ExitedWithCode(2), escapeRegex(c.message));
}

// Both conjugate-invariant cores read roots[0 .. 3N/2 - 1]: a table cut to exactly that many
// words gives the words of the whole table (a read past it would show in the sanitizer build),
// and one word less stops with the length message. The tables of NthRoot = 2N hold N words.
TEST(NttTest, ConjugateInvariantCoresReadThreeHalvesOfN) {
  const Kind& k = kinds()[3];
  const uint64_t q = k.modulus();
  const Ring r = mustRing(k.n, {q}, k.ctor, k.nthRoot);
  const SubRing& s = r.SubRings[0];
  std::mt19937_64 rng(11);
  const Row a = randomRow(rng, 256, q);
  struct Case {
    const char* name;
    Core core;
    const Row& roots;
  };
  const Case cases[] = {{"nttCoreConjugateInvariantLazy", detail::nttCoreConjugateInvariantLazy,
                         s.Table().RootsForward},
                        {"inttCoreConjugateInvariantLazy", detail::inttCoreConjugateInvariantLazy,
                         s.Table().RootsBackward}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.roots.size(), 512u);
    Row whole(256), cut(256);
    c.core(a, whole, 256, q, s.MRedConstant, c.roots);
    const Row prefix(c.roots.begin(), c.roots.begin() + 384);
    c.core(a, cut, 256, q, s.MRedConstant, prefix);
    EXPECT_EQ(cut, whole);
    for (std::size_t len : {383u, 256u}) {
      const Row shorter(c.roots.begin(), c.roots.begin() + len);
      EXPECT_EXIT(c.core(a, cut, 256, q, s.MRedConstant, shorter), testing::ExitedWithCode(2),
                  escapeRegex(std::string("cannot ") + c.name +
                              ": ensure that len(p1)=256, len(p2)=256 >= N=256 and len(roots)=" +
                              std::to_string(len) + " >= 3N/2=384"));
    }
  }
}

}  // namespace
}  // namespace dkgvec::ring
