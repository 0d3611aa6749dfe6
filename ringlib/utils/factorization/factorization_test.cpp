#include "ringlib/utils/factorization/factorization.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dkgvec::factorization {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

Int Pow2(unsigned long k) {
  Int r = 1;
  r <<= k;
  return r;
}

Int FromText(const char* s) { return bignum::NewInt(s); }

// Reference primality by trial division, independent of GMP.
bool NaivePrime(uint64_t n) {
  if (n < 2) return false;
  for (uint64_t d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return true;
}

// y^2 == x^3 + A x + B (mod N).
bool OnCurve(const Weierstrass& c, const Point& p) {
  const Int lhs = p.Y * p.Y;
  const Int rhs = p.X * p.X * p.X + c.A * p.X + c.B;
  return mpz_divisible_p(Int(lhs - rhs).get_mpz_t(), c.N.get_mpz_t()) != 0;
}

bool IsProperDivisor(const Int& d, const Int& n) {
  return d > 1 && d < n && mpz_divisible_p(n.get_mpz_t(), d.get_mpz_t()) != 0;
}

// Primes above 100 000, so trial division cannot remove them.
const uint64_t k20a = 1048573;     // largest prime below 2^20
const uint64_t k20b = 1048583;     // smallest prime above 2^20
const uint64_t k30a = 1073741789;  // largest prime below 2^30
const uint64_t k30b = 1073741827;  // smallest prime above 2^30

TEST(FactorizationTest, TestPrimesAreTrulyPrime) {
  for (uint64_t p : {k20a, k20b, k30a, k30b, uint64_t{1000003}}) EXPECT_TRUE(NaivePrime(p)) << p;
}

TEST(GetFactorsTest, KnownFactorisations) {
  const Int q = FromText("0x1000000004A01");
  const Int m61 = Pow2(61) - 1;
  const Int m89 = Pow2(89) - 1;
  struct Case {
    std::string name;
    Int m;
    std::vector<Int> want;
  };
  const std::vector<Case> cases = {
      {"Q-1", q - 1, {2, 3, 5, 14621, 167113}},
      {"one", 1, {}},
      {"two", 2, {2}},
      {"Q", q, {q}},
      {"2^89-1", m89, {m89}},
      {"2^1", Pow2(1), {2}},
      {"2^17", Pow2(17), {2}},
      {"2^64", Pow2(64), {2}},
      {"2^300", Pow2(300), {2}},
      {"99991*99989", Int(99991) * 99989, {99989, 99991}},
      {"largest small prime squared", Int(99991) * 99991, {99991}},
      // One prime factor above 100 000: the cofactor left by trial division is prime.
      {"2^5*3*1000003", Int(32 * 3) * 1000003, {2, 3, 1000003}},
      {"2^61-1", m61, {m61}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(GetFactors(c.m), ElementsAreArray(c.want)) << c.name;
  }
}

TEST(GetFactorsTest, SplitsProductsOfLargePrimes) {
  const Int m31 = Pow2(31) - 1;
  const Int m61 = Pow2(61) - 1;
  struct Case {
    Int p, q;  // p <= q, both prime and above 100 000
  };
  const std::vector<Case> cases = {
      {k20a, k20b}, {k30a, k30b}, {k30a, k30a}, {m31, m61},  // product above 2^64
  };
  for (const Case& c : cases) {
    const Int m = c.p * c.q;
    const std::vector<Int> got = GetFactors(m);
    if (c.p == c.q) {
      EXPECT_THAT(got, ElementsAre(c.p)) << m;
    } else {
      EXPECT_THAT(got, ElementsAre(c.p, c.q)) << m;
    }
  }
}

// Three primes just above 100 000 whose product Pollard's rho splits as 100003 times the
// composite 100271 * 100297 = 10056880487 (the walk simulated in Python with the same
// polynomials and starting points). The composite divisor is split again.
TEST(GetFactorsTest, CompositeDivisorsFromRhoAreSplit) {
  const Int m = Int(100003) * 100271 * 100297;
  ASSERT_EQ(GetFactorPollardRho(m), Int(10056880487));
  EXPECT_THAT(GetFactors(m), ElementsAre(100003, 100271, 100297));
  // q - 1 of the prime q = 514927728302828033 (sympy.factorint: 2^9 * 100003 * 100271 * 100297).
  EXPECT_THAT(GetFactors(Int(512) * m), ElementsAre(2, 100003, 100271, 100297));
}

TEST(GetFactorsTest, MixedSmallAndLargeFactors) {
  // 2^3 * 3^2 * 99991 * k20a * k30b: trial division, then a split of the large cofactor.
  const Int m = Int(8 * 9) * 99991 * k20a * k30b;
  EXPECT_THAT(GetFactors(m), ElementsAre(2, 3, 99991, k20a, k30b));
}

TEST(GetFactorsDeathTest, ZeroPanics) {
  EXPECT_EXIT(GetFactors(Int(0)), ::testing::ExitedWithCode(2), "GetFactors needs m >= 1");
}

TEST(IsPrimeTest, KnownValues) {
  // Chernick's form (6k+1)(12k+1)(18k+1), k = 242396: a Carmichael number above 2^64.
  const Int c1 = 1454377, c2 = 2908753, c3 = 4363129;
  const Int carmichael = c1 * c2 * c3;
  for (const Int& p : {c1, c2, c3}) {
    ASSERT_TRUE(mpz_divisible_p(Int(carmichael - 1).get_mpz_t(), Int(p - 1).get_mpz_t()));
  }
  ASSERT_GT(carmichael, Pow2(64));

  struct Case {
    std::string name;
    Int m;
    bool want;
  };
  const std::vector<Case> cases = {
      {"0", 0, false},
      {"1", 1, false},
      {"2", 2, true},
      {"262144", 262144, false},
      {"Q", FromText("0x1000000004A01"), true},
      {"Q-1", FromText("0x1000000004A00"), false},
      {"2^64-59", Pow2(64) - 59, true},
      {"2^64-1", Pow2(64) - 1, false},
      {"2^64+13", Pow2(64) + 13, true},
      {"2^89-1", Pow2(89) - 1, true},
      {"2^127-1", Pow2(127) - 1, true},
      {"Carmichael above 2^64", carmichael, false},
      {"(2^61-1)(2^31-1)", (Pow2(61) - 1) * (Pow2(31) - 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPrime(c.m), c.want) << c.name;
}

TEST(IsPrimeTest, AgreesWithTrialDivision) {
  for (uint64_t n = 0; n < 20000; ++n) ASSERT_EQ(IsPrime(Int(n)), NaivePrime(n)) << n;
}

TEST(SmallPrimesTest, AreThePrimesBelow100000) {
  std::vector<unsigned long> want;
  for (uint64_t n = 0; n < 100000; ++n) {
    if (NaivePrime(n)) want.push_back(n);
  }
  const std::vector<unsigned long>& got = detail::smallPrimes();
  ASSERT_EQ(got.size(), 9592u);
  EXPECT_EQ(got[0], 2u);
  EXPECT_EQ(got[got.size() - 2], 99989u);
  EXPECT_EQ(got.back(), 99991u);
  EXPECT_EQ(got, want);
  EXPECT_EQ(&detail::smallPrimes(), &got);  // built once
}

TEST(PollardRhoTest, Divisors) {
  EXPECT_EQ(GetFactorPollardRho(Int(1)), 1);
  EXPECT_EQ(GetFactorPollardRho(Int(k30a)), k30a);
  EXPECT_EQ(GetFactorPollardRho(Pow2(89) - 1), Pow2(89) - 1);
  for (const Int& m :
       std::vector<Int>{Int(4), Int(k20a) * k20b, Int(k30a) * k30b, Int(k30b) * k30b}) {
    const Int d = GetFactorPollardRho(m);
    EXPECT_TRUE(d == 1 || IsProperDivisor(d, m)) << m << " -> " << d;
  }
  // For a product of two distinct primes a proper divisor is one of them.
  const Int d = GetFactorPollardRho(Int(k30a) * k30b);
  EXPECT_TRUE(d == k30a || d == k30b) << d;
}

// y^2 = x^3 + 2x + 3 over F_97: P = (3, 6) has order 5, with 2P = (80, 10), 3P = (80, 87) and
// 4P = (3, 91) (computed independently in Python).
const Weierstrass kSmall{2, 3, 97};
const Point kP{3, 6};

TEST(WeierstrassTest, AddWithIdentityCopiesTheOther) {
  const Point id = Point::Identity();
  EXPECT_EQ(id, (Point{0, 1}));
  EXPECT_EQ(kSmall.Add(id, kP), kP);
  EXPECT_EQ(kSmall.Add(kP, id), kP);
  EXPECT_EQ(kSmall.Add(id, id), id);
}

TEST(WeierstrassTest, MultiplesOfAPointOfOrderFive) {
  const std::vector<Point> want = {{80, 10}, {80, 87}, {3, 91}, Point::Identity(), kP};
  Point acc = kP;
  for (std::size_t i = 0; i < want.size(); ++i) {
    acc = kSmall.Add(acc, kP);
    EXPECT_EQ(acc, want[i]) << (i + 2) << "P";
  }
  EXPECT_EQ(kSmall.Add(kP, kP), want[0]);
  EXPECT_EQ(kSmall.Add(want[0], want[0]), want[2]);  // 2P + 2P
}

TEST(WeierstrassTest, AddOfNegativeIsIdentity) {
  EXPECT_EQ(kSmall.Add(kP, Point{3, 97 - 6}), Point::Identity());
  EXPECT_EQ(kSmall.Add(Point{80, 87}, Point{80, 10}), Point::Identity());

  const Int n = Pow2(89) - 1;
  for (int i = 0; i < 5; ++i) {
    auto [curve, p] = NewRandomWeierstrassCurve(n);
    EXPECT_EQ(curve.Add(p, Point{p.X, n - p.Y}), Point::Identity());
  }
}

TEST(WeierstrassTest, GroupLawOnRandomCurves) {
  // Over a prime modulus every sum is defined; check closure and (P+P)+P = P+(P+P).
  const Int n = Pow2(127) - 1;
  for (int i = 0; i < 10; ++i) {
    auto [curve, p] = NewRandomWeierstrassCurve(n);
    const Point p2 = curve.Add(p, p);
    const Point left = curve.Add(p2, p);
    const Point right = curve.Add(p, p2);
    EXPECT_TRUE(OnCurve(curve, p2));
    EXPECT_TRUE(OnCurve(curve, left));
    EXPECT_EQ(left, right);
    EXPECT_EQ(curve.Add(curve.Add(p2, p2), p), curve.Add(p2, curve.Add(p2, p)));
  }
}

TEST(CheckThenAddTest, ReportsSharedFactorsOfTheDenominator) {
  const Weierstrass c{1, 1, 15};  // the gcds do not depend on A and B
  struct Case {
    Point p, q;
    int wantG;
  };
  const std::vector<Case> cases = {
      {{1, 2}, {4, 7}, 3},   // gcd(4 - 1, 15)
      {{1, 2}, {6, 7}, 5},   // gcd(6 - 1, 15)
      {{4, 2}, {1, 7}, 3},   // negative difference
      {{1, 2}, {1, 7}, 15},  // equal X
      {{1, 5}, {1, 5}, 5},   // doubling: gcd(2 * 5, 15)
      {{1, 3}, {1, 3}, 3},   // doubling: gcd(2 * 3, 15)
  };
  for (const Case& k : cases) EXPECT_EQ(detail::checkThenAdd(c, k.p, k.q).g, k.wantG);

  const detail::Checked ok = detail::checkThenAdd(kSmall, kP, kP);
  EXPECT_EQ(ok.g, 1);
  EXPECT_EQ(ok.P, (Point{80, 10}));
}

TEST(CheckThenMulTest, MultiplesAndTheIdentity) {
  struct Case {
    uint64_t k;
    Point want;
  };
  const std::vector<Case> cases = {
      {0, Point::Identity()}, {1, kP}, {2, {80, 10}}, {3, {80, 87}}, {4, {3, 91}}, {6, kP},
  };
  for (const Case& c : cases) {
    const detail::Checked got = detail::checkThenMul(kSmall, kP, c.k);
    EXPECT_EQ(got.g, 1) << c.k;
    EXPECT_EQ(got.P, c.want) << c.k;
  }
  // 5P is the identity: the last addition, 4P + P, has X difference 0 and gcd 97.
  EXPECT_EQ(detail::checkThenMul(kSmall, kP, 5).g, 97);
  EXPECT_EQ(detail::checkThenMul(kSmall, kP, 10).g, 97);
}

TEST(NewRandomWeierstrassCurveTest, PointOnNonSingularCurve) {
  for (const Int& n : std::vector<Int>{Int(2), Int(6), Int(15), Int(k20a) * k20b, Pow2(89) - 1}) {
    for (int i = 0; i < 10; ++i) {
      const auto [curve, p] = NewRandomWeierstrassCurve(n);
      EXPECT_EQ(curve.N, n);
      for (const Int& v : {curve.A, curve.B, p.X, p.Y}) {
        EXPECT_GE(v, 0);
        EXPECT_LT(v, n);
      }
      EXPECT_TRUE(OnCurve(curve, p)) << n;
      const Int disc = 4 * curve.A * curve.A * curve.A + 27 * curve.B * curve.B;
      Int g;
      mpz_gcd(g.get_mpz_t(), disc.get_mpz_t(), n.get_mpz_t());
      EXPECT_EQ(g, 1) << n;
    }
  }
}

TEST(NewRandomWeierstrassCurveDeathTest, ModulusBelowTwoPanics) {
  EXPECT_EXIT(NewRandomWeierstrassCurve(Int(1)), ::testing::ExitedWithCode(2), "needs N >= 2");
}

TEST(RandomBelowTest, RangeAndCoverage) {
  EXPECT_EQ(detail::randomBelow(Int(0)), 0);
  EXPECT_EQ(detail::randomBelow(Int(1)), 0);
  for (const Int& n :
       std::vector<Int>{Int(2), Int(255), Int(256), Int(257), Pow2(64), Pow2(64) + 1}) {
    for (int i = 0; i < 200; ++i) {
      const Int r = detail::randomBelow(n);
      ASSERT_GE(r, 0);
      ASSERT_LT(r, n);
    }
  }
  // 600 draws miss one of 6 values with probability about 6 * (5/6)^600 < 1e-46.
  std::vector<bool> seen(6, false);
  for (int i = 0; i < 600; ++i) seen[detail::randomBelow(Int(6)).get_ui()] = true;
  EXPECT_THAT(seen, ::testing::Each(true));
}

TEST(EcmTest, PrimeAndTrivialInputs) {
  EXPECT_EQ(GetFactorECM(Int(0)), 0);
  EXPECT_EQ(GetFactorECM(Int(1)), 1);
  EXPECT_EQ(GetFactorECM(Int(2)), 2);
  EXPECT_EQ(GetFactorECM(Int(k20a)), k20a);
  EXPECT_EQ(GetFactorECM(Pow2(89) - 1), Pow2(89) - 1);
}

TEST(EcmTest, TinyCompositesGetAProperDivisor) {
  // Tiny prime factors make a simultaneous identity modulo all of them common, so these also
  // exercise the retry with a fresh curve.
  for (int n : {4, 6, 8, 9, 15, 21, 25, 27, 35, 49, 91, 121, 143, 169, 221, 1001, 3 * 5 * 7 * 11}) {
    EXPECT_TRUE(IsProperDivisor(GetFactorECM(Int(n)), Int(n))) << n;
  }
}

TEST(EcmTest, SplitsProductOfTwoPrimes) {
  // A curve finds p once its point order modulo p divides k!, at the latest after
  // k = p + 1 + 2 sqrt(p) steps. A smaller factor of 12 or 13 bits bounds the work per curve by
  // about 8400 steps; with two factors of 20 bits a curve may need up to 10^6 steps, seconds.
  struct Case {
    uint64_t p, q;
  };
  const std::vector<Case> cases = {{8191, k20b}, {4093, 8191}};
  for (const Case& c : cases) {
    ASSERT_TRUE(NaivePrime(c.p) && NaivePrime(c.q));
    const Int d = GetFactorECM(Int(c.p) * c.q);
    EXPECT_TRUE(d == c.p || d == c.q) << d;
  }
}

}  // namespace
}  // namespace dkgvec::factorization
