// The vector helpers against plain references: sampling order and forms through a counting
// sampler, the matrix-vector product against schoolbook negacyclic products, rounding at its
// boundaries, the way back from NTT and Montgomery form, Horner evaluation against direct
// evaluation, and the shape and word checks of received vectors.

#include "protocols/utils/utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <vector>

#include "protocols/utils/coeffs.h"
#include "protocols/utils/horner.h"
#include "protocols/utils/received_message.h"
#include "protocols/utils/utils_naive.h"
#include "ringlib/ring/modq_path.h"
#include "testing/ring_q.h"
#include "testing/wide_arithmetic.h"

namespace dkgvec::protocols::utils {
namespace {

using testutil::kQ;
using testutil::RingQ;

namespace nv = naive;
using nv::Coeffs;

constexpr int64_t kN = 256;

// Modulus 2^18: no tables can be built, and the ring that comes back with the error gives the
// shape of rounded polynomials.
const ring::Ring& ringXi() {
  static const ring::Ring r = [] {
    const uint64_t q[] = {0x40000};
    return ring::NewRingWithCustomNTT(kN, q, ring::NewNumberTheoreticTransformerStandard, 512)
        .value();
  }();
  return r;
}

Coeffs row0(const ring::Poly& p) { return Coeffs(p.At(0).begin(), p.At(0).end()); }

ring::Poly randomPoly(std::mt19937_64& rng) {
  ring::Poly p = RingQ().NewPoly();
  for (uint64_t& c : p.At(0)) c = rng() % kQ;
  return p;
}

PolyVector randomVector(std::mt19937_64& rng, std::size_t n) {
  PolyVector v;
  for (std::size_t i = 0; i < n; ++i) v.PushBack(randomPoly(rng));
  return v;
}

// Hands out polynomial k with coefficient i = k*1000 + i, and keeps, at every draw, a copy of
// what the previous polynomial handed out has become by then.
class CountingSampler final : public ring::Sampler {
 public:
  static ring::Poly Expected(int k) {
    ring::Poly p = RingQ().NewPoly();
    for (int i = 0; i < kN; ++i) p.At(0)[i] = static_cast<uint64_t>(k) * 1000 + i;
    return p;
  }

  std::shared_ptr<ring::Sampler> AtLevel(int64_t) const override { return nullptr; }
  void Read(ring::Poly& pol) override { pol.Copy(next()); }
  void ReadAndAdd(ring::Poly& pol) override { RingQ().Add(pol, next(), pol); }
  ring::Poly ReadNew() override {
    ring::Poly p = next();
    last_ = p;
    return p;
  }

  int draws = 0;
  std::vector<ring::Poly> previousAtNextDraw;

 private:
  ring::Poly next() {
    if (!last_.Coeffs.empty()) previousAtNextDraw.push_back(last_.CopyNew());
    return Expected(draws++);
  }
  ring::Poly last_;
};

TEST(SamplePolyTest, VectorOfLengthZeroDrawsNothing) {
  CountingSampler s;
  const PolyVector v = SamplePolyVector(RingQ(), 0, s, true, true);
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(s.draws, 0);
}

TEST(SamplePolyTest, MatrixIsDrawnRowMajorEachFinishedBeforeTheNextDraw) {
  struct Case {
    bool ntt, mont;
  };
  const ring::Ring& r = RingQ();
  for (const Case c :
       {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "NTT " << c.ntt << " montgomery " << c.mont);
    CountingSampler s;
    const PolyMatrix m = SamplePolyMatrix(r, 8, 7, s, c.ntt, c.mont);
    EXPECT_EQ(s.draws, 56);
    ASSERT_EQ(m.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
      ASSERT_EQ(m[i].size(), 7u);
      for (std::size_t j = 0; j < 7; ++j) {
        const int k = static_cast<int>(i * 7 + j);
        ring::Poly want = CountingSampler::Expected(k);
        if (c.ntt) r.NTT(want, want);
        if (c.mont) r.MForm(want, want);
        EXPECT_TRUE(m[i][j].Equal(want)) << "element " << i << "," << j;
        if (k < 55) {
          EXPECT_TRUE(s.previousAtNextDraw[k].Equal(want)) << "draw " << k;
        }
      }
    }
  }
}

// A prime below 2^61 that is 1 mod 512 (python3: sympy.isprime, stepping down from 2^61 by 512):
// above the fused product's bound of 2^59.
constexpr uint64_t kAbove59 = 2305843009213687297;

const ring::Ring& ringAbove59() {
  static const ring::Ring r = [] {
    const uint64_t q[] = {kAbove59};
    return ring::NewRing(kN, q).value();
  }();
  return r;
}

PolyVector randomVectorMod(const ring::Ring& r, std::mt19937_64& rng, std::size_t n) {
  PolyVector v;
  for (std::size_t i = 0; i < n; ++i) {
    ring::Poly p = r.NewPoly();
    for (uint64_t& c : p.At(0)) c = rng() % r.SubRings[0].Modulus;
    v.PushBack(p);
  }
  return v;
}

// MForm(NTT(m)), as the sessions hold their public matrices.
PolyMatrix montgomeryNTT(const ring::Ring& r, const PolyMatrix& m) {
  PolyMatrix out = m.CopyNew();
  for (const PolyVector& row : out)
    for (ring::Poly& p : row) {
      r.NTT(p, p);
      r.MForm(p, p);
    }
  return out;
}

// m is in coefficient form; the helper gets MForm(NTT(m)) and NTT(v), so the plain product
// comes back in NTT form. Rows of their own lengths (a ragged matrix), more columns than the
// fused product takes (17) and a modulus above its bound reach both the fused product and the
// ring's step-by-step calls.
TEST(MatrixVectorMulTest, MontgomeryMatrixTimesPlainVectorAddsThePlainProduct) {
  struct Case {
    const char* name;
    const ring::Ring* r;
    std::vector<std::size_t> rowLengths;
  };
  const Case cases[] = {
      {"ragged, fused", &RingQ(), {3, 1, 2}},
      {"17 columns, step by step", &RingQ(), {17, 16}},
      {"modulus above 2^59, step by step", &ringAbove59(), {3, 2}},
  };
  std::mt19937_64 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ring::Ring& r = *c.r;
    const uint64_t q = r.SubRings[0].Modulus;
    const std::size_t rows = c.rowLengths.size();
    PolyMatrix m;
    for (const std::size_t len : c.rowLengths) m.PushBack(randomVectorMod(r, rng, len));
    const PolyVector v = randomVectorMod(r, rng, c.rowLengths[0]);
    const std::vector<Coeffs> want = nv::MatrixVectorMul(m, v, q);

    const PolyMatrix mHat = montgomeryNTT(r, m);
    const PolyVector vHat = nttCopies(r, v);

    for (const bool startAtZero : {true, false}) {
      SCOPED_TRACE(startAtZero ? "zero result" : "non-zero result");
      const PolyVector start = startAtZero ? zeroVector(r, rows) : randomVectorMod(r, rng, rows);
      PolyVector result = randomVectorMod(r, rng, rows);  // nttInto overwrites every word
      nttInto(r, start, result);
      MatrixVectorMul(r, mHat, vHat, result);
      for (std::size_t i = 0; i < rows; ++i) {
        r.INTT(result[i], result[i]);
        Coeffs expect = want[i];
        for (int k = 0; k < kN; ++k)
          expect[k] = static_cast<uint64_t>((nv::u128{expect[k]} + start[i].At(0)[k]) % q);
        EXPECT_EQ(row0(result[i]), expect) << "row " << i;
      }
    }
  }
}

// An accumulator word at or above Q (lazy words, and some far above) is not summed whole: its
// words are those of the ring's chain of MulCoeffsMontgomeryThenAdd calls, which subtracts Q
// once per step, and stay congruent to the start plus the schoolbook product.
TEST(MatrixVectorMulTest, UnreducedAccumulatorWordsTakeTheChainsWords) {
  const ring::Ring& r = RingQ();
  std::mt19937_64 rng(8);
  PolyMatrix m;
  for (int i = 0; i < 2; ++i) m.PushBack(randomVector(rng, 7));
  const PolyVector v = randomVector(rng, 7);
  const std::vector<Coeffs> want = nv::MatrixVectorMul(m, v, kQ);
  const PolyMatrix mHat = montgomeryNTT(r, m);
  const PolyVector vHat = nttCopies(r, v);

  // Words in NTT form: every third one reduced, the others in [Q, 2Q) or near 2^63.
  PolyVector start = zeroVector(r, 2);
  for (const ring::Poly& p : start)
    for (int k = 0; k < kN; ++k)
      p.At(0)[k] = k % 3 == 0   ? rng() % kQ
                   : k % 3 == 1 ? kQ + rng() % kQ
                                : (uint64_t{1} << 63) + rng() % kQ;
  PolyVector result = start.CopyNew(), chain = start.CopyNew();
  MatrixVectorMul(r, mHat, vHat, result);
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t j = 0; j < 7; ++j) r.MulCoeffsMontgomeryThenAdd(mHat[i][j], vHat[j], chain[i]);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(row0(result[i]), row0(chain[i])) << "row " << i;
    // Congruence with the schoolbook product, in the coefficient domain.
    ring::Poly got = r.NewPoly(), st = r.NewPoly();
    for (int k = 0; k < kN; ++k) {
      got.At(0)[k] = result[i].At(0)[k] % kQ;
      st.At(0)[k] = start[i].At(0)[k] % kQ;
    }
    r.INTT(got, got);
    r.INTT(st, st);
    for (int k = 0; k < kN; ++k)
      ASSERT_EQ(got.At(0)[k], (want[i][k] + st.At(0)[k]) % kQ) << "row " << i << ", " << k;
  }
}

TEST(RoundCoefficientsTest, ShiftOf30RoundsHalfUpWithoutReduction) {
  struct Case {
    uint64_t c, want;
  };
  const Case cases[] = {
      {0, 0},
      {(uint64_t{1} << 29) - 1, 0},
      {uint64_t{1} << 29, 1},
      {(uint64_t{1} << 30) + (uint64_t{1} << 29) - 1, 1},
      {(uint64_t{1} << 48) - (uint64_t{1} << 29) - 1, 262143},
      {281474439839744, 262144},  // 2^48 - 2^29, the first value that gives 2^18
      {kQ - 1, 262144},
  };
  ring::Poly p = RingQ().NewPoly();
  for (std::size_t i = 0; i < std::size(cases); ++i) p.At(0)[i] = cases[i].c;
  ring::Poly out = RoundCoefficients(RingQ(), ringXi(), p, 30);
  ASSERT_EQ(out.Coeffs.size(), 1u);
  ASSERT_EQ(out.N(), kN);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(out.At(0)[i], cases[i].want) << "c = " << cases[i].c;
}

TEST(RoundCoefficientsTest, ShiftOfZeroCopiesRowZeroAndShiftsOf64OrMoreGiveZeros) {
  std::mt19937_64 rng(3);
  ring::Poly p = randomPoly(rng);
  p.Coeffs.PushBack(structs::Vector<uint64_t>(std::vector<uint64_t>(kN, 99)));
  p.At(0)[0] = ~uint64_t{0};

  ring::Poly copied = RoundCoefficients(RingQ(), ringXi(), p, 0);
  ASSERT_EQ(copied.Coeffs.size(), 1u);
  EXPECT_EQ(row0(copied), row0(p));

  for (const uint64_t shift : {64u, 65u, 1000u}) {
    ring::Poly out = RoundCoefficients(RingQ(), ringXi(), p, shift);
    EXPECT_EQ(row0(out), Coeffs(kN, 0)) << "shift " << shift;
  }
  // The sum is taken in 64 bits: the all-ones word wraps to 0 before the shift.
  EXPECT_EQ(RoundCoefficients(RingQ(), ringXi(), p, 1).At(0)[0], 0u);
}

TEST(ConvertVectorFromNTTTest, UndoesNTTThenMFormAndLeaves2ToMinus64OnPlainInput) {
  const ring::Ring& r = RingQ();
  std::mt19937_64 rng(11);
  const PolyVector v = randomVector(rng, 3);

  PolyVector mont = nttCopies(r, v);
  for (ring::Poly& p : mont) r.MForm(p, p);
  ConvertVectorFromNTT(r, mont);
  EXPECT_TRUE(mont.Equal(v));

  // 2^-64 mod Q by Fermat: (2^64 mod Q)^(Q-2).
  const uint64_t inv = testutil::PowMod(testutil::WideMForm(1, kQ), kQ - 2, kQ);

  PolyVector plain = nttCopies(r, v);
  ConvertVectorFromNTT(r, plain);
  for (std::size_t e = 0; e < v.size(); ++e)
    for (int i = 0; i < kN; ++i)
      ASSERT_EQ(plain[e].At(0)[i], nv::MulMod(v[e].At(0)[i], inv, kQ)) << e << "," << i;
}

// Points beyond a word's product range and beyond q, words not reduced modulo a small q, and
// a modulus above 2^63 reach every branch of the reduction. The transform-domain form adds with
// the ring's own modulus, so it runs for Q only.
TEST(HornerTest, MatchesDirectEvaluationInBothDomains) {
  const ring::Ring& r = RingQ();
  std::mt19937_64 rng(5);
  const uint64_t above63 = ~uint64_t{0} - 58;  // 2^64 - 59
  // One to ten coefficient vectors and 63 (t = 63 at n = 64): every unrolled length, the general
  // one taken row by row, and schedules that must reduce between steps.
  for (const int count : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 63}) {
    SCOPED_TRACE(testing::Message() << count << " coefficient vectors");
    std::vector<PolyVector> coeffs;
    for (int k = 0; k < count; ++k) coeffs.push_back(randomVector(rng, 7));
    std::vector<PolyVector> commits;
    for (int k = 0; k < count; ++k) commits.push_back(randomVector(rng, 8));

    for (const uint64_t q : {kQ, uint64_t{12289}, above63}) {
      const bignum::Int bq = bignum::NewInt(q);
      for (const uint64_t x : {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{11},
                               uint64_t{1} << 20, kQ - 1, kQ + 3, ~uint64_t{0}}) {
        SCOPED_TRACE(testing::Message() << "q = " << q << ", x = " << x);
        const bignum::Int bx = bignum::NewInt(x);
        const PolyVector got = hornerEval(r, coeffs, bx, bq, 7);
        ASSERT_EQ(got.size(), 7u);
        for (std::size_t e = 0; e < 7; ++e)
          EXPECT_EQ(row0(got[e]), nv::EvalVectorElement(coeffs, e, x, q)) << "element " << e;
        if (q != kQ) continue;

        const PolyVector gotNTT = hornerEvalNTT(r, commits, bx, bq, 8);
        ASSERT_EQ(gotNTT.size(), 8u);
        // Into a vector that holds other words, as a reused one does.
        PolyVector into = randomVector(rng, 8);
        hornerEvalNTTInto(r, commits, bx, bq, 8, into);
        for (std::size_t e = 0; e < 8; ++e) {
          EXPECT_EQ(row0(gotNTT[e]), nv::EvalVectorElement(commits, e, x, q)) << "element " << e;
          EXPECT_EQ(row0(into[e]), row0(gotNTT[e])) << "element " << e << " into a used vector";
        }
      }
    }
  }
  EXPECT_TRUE(hornerEval(r, {}, bignum::NewInt(2), bignum::NewInt(kQ), 7).Equal(zeroVector(r, 7)));
  PolyVector used = randomVector(rng, 8);
  hornerEvalNTTInto(r, {}, bignum::NewInt(2), bignum::NewInt(kQ), 8, used);
  EXPECT_TRUE(used.Equal(zeroVector(r, 8))) << "no commitments: zero, whatever rt held";
}

void expectManyPointsEqualOnePointAtATime(const ring::Ring& r) {
  std::mt19937_64 rng(6);
  const bignum::Int bq = bignum::NewInt(kQ);
  for (const int count : {1, 2, 8, 9, 63}) {
    SCOPED_TRACE(testing::Message() << count << " vectors");
    std::vector<PolyVector> commits, coeffs;
    for (int k = 0; k < count; ++k) commits.push_back(randomVector(rng, 8));
    for (int k = 0; k < count; ++k) coeffs.push_back(randomVector(rng, 7));
    // Party points 1..64, 0, a point whose steps must reduce between them, and points that
    // overflow the unreduced steps (which a pass may decline, or take exactly).
    std::vector<uint64_t> xs;
    for (uint64_t x = 1; x <= 64; ++x) xs.push_back(x);
    for (const uint64_t x : {uint64_t{0}, uint64_t{1} << 15}) xs.push_back(x);
    const std::vector<uint64_t> wide = {2, kQ - 1, kQ + 3};
    std::vector<PolyVector> got;
    ASSERT_TRUE(hornerEvalNTTPoints(r, commits, xs, 8, got));
    ASSERT_EQ(got.size(), xs.size());
    for (std::size_t p = 0; p < xs.size(); ++p)
      ASSERT_TRUE(got[p].Equal(hornerEvalNTT(r, commits, bignum::NewInt(xs[p]), bq, 8)))
          << "x = " << xs[p];
    if (hornerEvalNTTPoints(r, commits, wide, 8, got)) {
      for (std::size_t p = 0; p < wide.size(); ++p)
        ASSERT_TRUE(got[p].Equal(hornerEvalNTT(r, commits, bignum::NewInt(wide[p]), bq, 8)))
            << "x = " << wide[p];
    }
    for (const std::vector<uint64_t>& points : {xs, wide}) {
      const std::vector<PolyVector> shares = hornerEvalPoints(r, coeffs, points, bq, 7);
      ASSERT_EQ(shares.size(), points.size());
      for (std::size_t p = 0; p < points.size(); ++p)
        ASSERT_TRUE(shares[p].Equal(hornerEval(r, coeffs, bignum::NewInt(points[p]), bq, 7)))
            << "x = " << points[p];
    }
    commits[count / 2][3].At(0)[200] = kQ;
    EXPECT_FALSE(hornerEvalNTTPoints(r, commits, xs, 8, got));
    // Words not below Q: point by point, exactly.
    coeffs[count / 2][3].At(0)[200] = kQ + 7;
    const std::vector<PolyVector> shares = hornerEvalPoints(r, coeffs, xs, bq, 7);
    for (std::size_t p = 0; p < xs.size(); p += 9)
      ASSERT_TRUE(shares[p].Equal(hornerEval(r, coeffs, bignum::NewInt(xs[p]), bq, 7)));
  }
  std::vector<PolyVector> none;
  EXPECT_FALSE(hornerEvalNTTPoints(r, {}, std::vector<uint64_t>{1, 2}, 8, none));
}

// The values at many points in one pass are those of one evaluation per point, on both paths
// of the many-point kernel.
TEST(HornerTest, ManyPointsAtOnceEqualOnePointAtATime) {
  const ring::Ring& r = RingQ();
  const ring::ModQPath previous = ring::ActiveModQPath();
  for (const ring::ModQPath path : {ring::ModQPath::kScalar, ring::ModQPath::kIfma}) {
    if (path == ring::ModQPath::kIfma && !ring::IfmaSupported()) {
      std::cout << "the IFMA path of the many-point Horner is not exercised: not supported here\n";
      continue;
    }
    ring::UseModQPath(path);
    SCOPED_TRACE(ring::ModQPathName(path));
    expectManyPointsEqualOnePointAtATime(r);
  }
  ring::UseModQPath(previous);
}

// Results are least residues for any words, reduced or not, and any modulus that fits a word.
TEST(CoefficientHelpersTest, ExactForAnyWords) {
  const ring::Ring& r = RingQ();
  std::mt19937_64 rng(17);
  for (const uint64_t q : {kQ, uint64_t{12289}, ~uint64_t{0} - 58}) {
    const bignum::Int bq = bignum::NewInt(q);
    // Every other word reduced, alternating between a and b: each operand meets the other
    // both reduced and unreduced.
    ring::Poly a = ring::NewPoly(kN, 1), b = ring::NewPoly(kN, 1);
    for (std::size_t row = 0; row < 2; ++row)
      for (int i = 0; i < kN; ++i) {
        a.At(row)[i] = i % 2 == 0 ? rng() % q : rng();
        b.At(row)[i] = i % 2 == 1 ? rng() % q : rng();
      }
    {
      ring::Poly sum = a.CopyNew();
      polyAddCoeffwise(r, sum, b, bq);
      for (int i = 0; i < kN; ++i)
        ASSERT_EQ(sum.At(0)[i], static_cast<uint64_t>((nv::u128{a.At(0)[i]} + b.At(0)[i]) % q))
            << "q = " << q << ", add, " << i;
      EXPECT_EQ(sum.At(1)[0], a.At(1)[0]);
    }
    for (const uint64_t s : {uint64_t{3}, uint64_t{1} << 40, ~uint64_t{0}}) {
      ring::Poly one = a.CopyNew(), all = a.CopyNew();
      polyMulScalar(r, one, bignum::NewInt(s), bq);
      polyMulScalarNTT(r, all, bignum::NewInt(s), bq);
      for (std::size_t row = 0; row < 2; ++row)
        for (int i = 0; i < kN; ++i) {
          const uint64_t want = static_cast<uint64_t>(nv::u128{a.At(row)[i]} * s % q);
          ASSERT_EQ(all.At(row)[i], want)
              << "q = " << q << ", s = " << s << ", " << row << "," << i;
          ASSERT_EQ(one.At(row)[i], row == 0 ? want : a.At(row)[i]) << row << "," << i;
        }
    }
  }
}

TEST(CoefficientHelpersTest, AbsentFirstRows) {
  const ring::Ring& r = RingQ();
  const bignum::Int q = bignum::NewInt(kQ);
  std::mt19937_64 rng(13);
  ring::Poly b = randomPoly(rng);

  ring::Poly a;
  polyAddCoeffwise(r, a, b, q);
  EXPECT_TRUE(a.Equal(b));

  ring::Poly kept = a.CopyNew();
  ring::Poly none;
  polyAddCoeffwise(r, a, none, q);
  EXPECT_TRUE(a.Equal(kept));

  polyMulScalar(r, none, bignum::NewInt(3), q);
  EXPECT_TRUE(none.Coeffs.empty());
}

TEST(VectorShapeTest, AcceptsOnlyTheExpectedShape) {
  const ring::Ring& r = RingQ();
  struct Case {
    const char* name;
    std::size_t polys;
    std::size_t rows;
    int64_t n;
    bool ok;
  };
  const Case cases[] = {
      {"well formed", 7, 1, kN, true},
      {"6 polynomials", 6, 1, kN, false},
      {"8 polynomials", 8, 1, kN, false},
      {"0 polynomials", 0, 1, kN, false},
      {"2 rows", 7, 2, kN, false},
      {"no rows", 7, 0, kN, false},
      {"255 coefficients", 7, 1, 255, false},
      {"257 coefficients", 7, 1, 257, false},
  };
  for (const Case& c : cases) {
    PolyVector v = zeroVector(r, c.polys);
    // Only the last polynomial is off, so the check must look at every one.
    if (c.polys > 0) v[c.polys - 1] = ring::NewPoly(c.n, static_cast<int64_t>(c.rows) - 1);
    EXPECT_EQ(vectorShapeProblem(r, v, 7).has_value(), !c.ok) << c.name;
  }
}

// Every bad word is found wherever it sits, the first one is named, and the bound is the
// modulus of the word's own row: 2^63 + 5 is a fine word under 2^64 - 59 (prime).
TEST(VectorWordTest, RefusesEveryWordNotBelowItsRowsModulusNamingTheFirst) {
  constexpr uint64_t kBig = 0xFFFFFFFFFFFFFFC5;
  const ring::Ring& r = RingQ();
  const ring::Ring wide = [] {
    const uint64_t q[] = {kQ, kBig};
    // No tables for kBig (it is not 1 mod 512); the ring's levels and moduli are all that is read.
    return ring::NewRingWithCustomNTT(kN, q, ring::NewNumberTheoreticTransformerStandard, 512)
        .value();
  }();
  struct Word {
    std::size_t poly, row, coeff;
    uint64_t value;
  };
  struct Case {
    const ring::Ring* r;
    std::vector<Word> words;
    const char* want;  // nullptr: no problem
  };
  const Case cases[] = {
      {&r, {{6, 0, 255, kQ - 1}}, nullptr},
      {&r, {{6, 0, 255, kQ}}, "polynomial 6, coefficient 255 is 281474976729601, not below Q"},
      {&r,
       {{0, 0, 0, 9223372036854775807u}},
       "polynomial 0, coefficient 0 is 9223372036854775807, not below Q"},
      {&r,
       {{3, 0, 17, 9223372036854775808u}},
       "polynomial 3, coefficient 17 is 9223372036854775808, not below Q"},
      {&r,
       {{5, 0, 0, ~uint64_t{0}}, {2, 0, 9, kQ + 1}},
       "polynomial 2, coefficient 9 is 281474976729602, not below Q"},
      {&wide, {{0, 1, 3, 9223372036854775813u}, {4, 1, 255, kBig - 1}}, nullptr},
      {&wide,
       {{0, 1, 3, kBig}},
       "polynomial 0, row 1, coefficient 3 is 18446744073709551557, not below its modulus "
       "18446744073709551557"},
      {&wide,
       {{1, 0, 0, kQ}, {1, 1, 0, ~uint64_t{0}}},
       "polynomial 1, row 0, coefficient 0 is 281474976729601, not below its modulus "
       "281474976729601"},
  };
  std::mt19937_64 rng(12);
  for (const Case& c : cases) {
    PolyVector v;
    for (int i = 0; i < 7; ++i) {
      ring::Poly p = c.r->NewPoly();
      for (std::size_t j = 0; j < p.Coeffs.size(); ++j)
        for (uint64_t& w : p.At(j)) w = rng() % c.r->SubRings[j].Modulus;
      v.PushBack(p);
    }
    for (const Word& w : c.words) v[w.poly].At(w.row)[w.coeff] = w.value;
    const std::optional<std::string> got = vectorWordProblem(*c.r, v);
    if (c.want == nullptr)
      EXPECT_EQ(got, std::nullopt) << *got;
    else
      EXPECT_EQ(got, std::optional<std::string>(c.want));
  }
}

// One sender's message: the count of commitments first, then every shape, then every word, so
// that a message with several faults is named by the same one whichever order they lie in.
TEST(ReceivedMessageTest, CountThenShapesThenWordsEachInOrder) {
  const ring::Ring& r = RingQ();
  enum Fault { kExtraCommit, kShareWord, kBlindWord, kCommit0Word, kCommit1Short };
  struct Case {
    std::vector<Fault> faults;
    const char* want;  // nullptr: no problem
    int vector;        // the named vector at fault (0 share, 1 blind), -1 the commitments
    ReceivedCheck check = ReceivedCheck::WordBelowQ;
  };
  const Case cases[] = {
      {{}, nullptr, 0},
      {{kExtraCommit, kCommit1Short},
       "party 1 sent 3 commits, expected 2",
       -1,
       ReceivedCheck::CommitmentCount},
      {{kShareWord, kCommit1Short},
       "party 1 sent a malformed commitment 1: polynomial 7 with 255 coefficients in row 0, "
       "expected 256",
       -1,
       ReceivedCheck::Shape},
      {{kCommit0Word, kShareWord},
       "party 1 sent a non-canonical share: polynomial 6, coefficient 255 is 281474976729601, "
       "not below Q",
       0},
      {{kCommit0Word, kBlindWord},
       "party 1 sent a non-canonical blind: polynomial 0, coefficient 0 is 18446744073709551615, "
       "not below Q",
       1},
      {{kCommit0Word},
       "party 1 sent a non-canonical commitment 0: polynomial 3, coefficient 17 is "
       "562949953459201, not below Q",
       -1},
  };
  std::mt19937_64 rng(21);
  for (const Case& c : cases) {
    PolyVector share = randomVector(rng, 7), blind = randomVector(rng, 7);
    std::vector<PolyVector> commits = {randomVector(rng, 8), randomVector(rng, 8)};
    for (Fault f : c.faults) switch (f) {
        case kExtraCommit:
          commits.push_back(randomVector(rng, 8));
          break;
        case kShareWord:
          share[6].At(0)[255] = kQ;
          break;
        case kBlindWord:
          blind[0].At(0)[0] = ~uint64_t{0};
          break;
        case kCommit0Word:
          commits[0][3].At(0)[17] = 2 * kQ - 1;
          break;
        case kCommit1Short:
          commits[1][7] = ring::NewPoly(255, 0);
          break;
      }
    const NamedVector named[] = {{"share", &share}, {"blind", &blind}};
    const std::optional<ReceivedProblem> got =
        receivedMessageProblem(r, 1, commits, 2, 8, named, 7);
    if (c.want == nullptr)
      EXPECT_EQ(got, std::nullopt) << got->text;
    else
      EXPECT_EQ(got, std::optional<ReceivedProblem>({c.want, c.vector, c.check}));
  }
}

// The forged words the protocol tests write, against Python big integers:
// top = lambda v: v % Q + (2**64 - 1 - v % Q) // Q * Q, for w and w + 2**64.
TEST(VectorWordTest, NonCanonicalWordsOfTheTestsAreThoseOfPython) {
  struct Case {
    uint64_t w;
    std::array<uint64_t, 4> want;
  };
  const Case cases[] = {
      {0, {18446462599974401535u, 281474976729601u, 18446462598732822015u, ~uint64_t{0}}},
      {12345, {18446462599974413880u, 281474976741946u, 18446462598732834360u, ~uint64_t{0}}},
      {kQ - 1, {18446462599974401534u, 562949953459201u, ~uint64_t{0}, ~uint64_t{0}}},
  };
  for (const Case& c : cases) {
    const auto got = nv::NonCanonicalWords(c.w, kQ);
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i].word, c.want[i]) << c.w << ", " << got[i].name;
  }
}

}  // namespace
}  // namespace dkgvec::protocols::utils
