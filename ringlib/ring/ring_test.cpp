// Ring construction (constants, tables, validation and its error texts, the ring that comes back
// with a table error, primitive roots, rescaling constants) and the ring-level operations.

#include "ringlib/ring/ring.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "ringlib/ring/modular_reduction.h"
#include "ringlib/ring/primes.h"
#include "testing/modulus_q.h"
#include "testing/wide_arithmetic.h"

// A transformer of a kind the ring does not know; its type name is what Type() reports.
class CustomNTT final : public dkgvec::ring::NumberTheoreticTransformer {
 public:
  void Backward(std::span<const uint64_t>, std::span<uint64_t>) const override {}
  void BackwardLazy(std::span<const uint64_t>, std::span<uint64_t>) const override {}
  void Forward(std::span<const uint64_t>, std::span<uint64_t>) const override {}
  void ForwardLazy(std::span<const uint64_t>, std::span<uint64_t>) const override {}
};

namespace dkgvec::ring {
namespace {

using testutil::kQ;

std::shared_ptr<NumberTheoreticTransformer> newCustomNTT(const SubRing&, int64_t) {
  return std::make_shared<CustomNTT>();
}

// The largest prime below 2^50 that is 1 mod 2048 (python3: sympy.isprime).
constexpr uint64_t kQ2048 = 1125899906826241;
// 2^50 - 2^14 + 1, prime and 1 mod 512:
// python3 -c "n=2**50-2**14+1; print(n%512, all(pow(a,n-1,n)==1 for a in (2,3,5,7,11,13)))"
constexpr uint64_t kQ1 = 0x3FFFFFFFFC001;
using Row = std::vector<uint64_t>;
using testing::ElementsAre;
using testing::IsEmpty;

using testutil::MulMod;
using testutil::PowMod;
using testutil::WideMForm;

Row rowOf(const Poly& p, std::size_t i) { return Row(p.Coeffs[i].begin(), p.Coeffs[i].end()); }

Ring mustRing(int64_t n, std::vector<uint64_t> moduli) {
  errors::Result<Ring> r = NewRing(n, moduli);
  EXPECT_TRUE(r.ok()) << r.error().Text();
  return std::move(r).value();
}

TEST(RingConstructionTest, RingForQ) {
  const Ring r = mustRing(256, {kQ});
  ASSERT_EQ(r.SubRings.size(), 1u);
  const SubRing& s = r.SubRings[0];
  EXPECT_EQ(s.N, 256);
  EXPECT_EQ(s.Modulus, kQ);
  EXPECT_EQ(s.Mask, 0x1FFFFFFFFFFFFu);
  EXPECT_EQ(s.BRedConstant, (std::array<uint64_t, 2>{0xFFFF, 0xFFFFB5FF00001564}));
  EXPECT_EQ(s.MRedConstant, 0x04ADE8E12D63B601u);
  ASSERT_TRUE(s.Factors.has_value());
  EXPECT_THAT(*s.Factors, ElementsAre(2, 3, 5, 14621, 167113));
  EXPECT_EQ(s.Type(), 0);
  const NTTTable& t = s.Table();
  EXPECT_EQ(t.NthRoot, 512u);
  EXPECT_EQ(t.PrimitiveRoot, 11u);
  EXPECT_EQ(t.NInv, 281474971879681u);
  ASSERT_EQ(t.RootsForward.size(), 256u);
  ASSERT_EQ(t.RootsBackward.size(), 256u);
  EXPECT_THAT(std::vector<uint64_t>(t.RootsForward.begin(), t.RootsForward.begin() + 4),
              ElementsAre(281473735150081, 160962472254350, 273168606240575, 121493399365366));
  EXPECT_EQ(t.RootsBackward[0], 281473735150081u);
  // bitrev_8(1) = 128 holds psi and psi^-1.
  EXPECT_EQ(t.RootsForward[128], WideMForm(182013311964515, kQ));
  EXPECT_EQ(t.RootsBackward[128], WideMForm(24671975846682, kQ));

  EXPECT_EQ(r.N(), 256);
  EXPECT_EQ(r.Level(), 0);
  EXPECT_EQ(r.NthRoot(), 512u);
  EXPECT_THAT(r.ModuliChain(), ElementsAre(kQ));
  ASSERT_EQ(r.ModulusAtLevel.size(), 1u);
  EXPECT_EQ(r.ModulusAtLevel[0], bignum::NewInt(kQ));
  EXPECT_THAT(r.RescaleConstants, IsEmpty());
  Poly p = r.NewPoly();
  ASSERT_EQ(p.Coeffs.size(), 1u);
  EXPECT_EQ(rowOf(p, 0), Row(256, 0));
}

// Every table word against psi^(+-j) * 2^64 computed here, for the standard ring of degree 256
// and for the smallest degree.
TEST(RingConstructionTest, TablesHoldMontgomeryPowersOfPsiInBitReversedOrder) {
  for (int64_t n : {8, 256}) {
    SCOPED_TRACE(n);
    const Ring r = mustRing(n, {kQ});
    const NTTTable& t = r.SubRings[0].Table();
    const uint64_t psi = PowMod(11, (kQ - 1) / (2 * n), kQ);
    const uint64_t psiInv = PowMod(psi, kQ - 2, kQ);
    EXPECT_EQ(PowMod(psi, n, kQ), kQ - 1);
    const int k = static_cast<int>(std::bit_width(static_cast<uint64_t>(n))) - 1;
    uint64_t fwd = 1, bwd = 1;
    for (uint64_t j = 0; j < static_cast<uint64_t>(n); ++j) {
      uint64_t b = 0;
      for (int i = 0; i < k; ++i) b |= ((j >> i) & 1) << (k - 1 - i);
      ASSERT_EQ(t.RootsForward[b], WideMForm(fwd, kQ)) << j;
      ASSERT_EQ(t.RootsBackward[b], WideMForm(bwd, kQ)) << j;
      fwd = MulMod(fwd, psi, kQ);
      bwd = MulMod(bwd, psiInv, kQ);
    }
    EXPECT_EQ(MulMod(t.NInv, static_cast<uint64_t>(n), kQ), WideMForm(1, kQ));
  }
}

TEST(RingConstructionTest, RoundingRingComesBackWithItsError) {
  errors::Result<Ring> res = NewRing(256, std::vector<uint64_t>{0x40000});
  EXPECT_EQ(res.error().Text(), "invalid modulus: 262144 is not prime)");
  ASSERT_TRUE(res.has_value());
  const Ring& r = res.value();
  ASSERT_EQ(r.SubRings.size(), 1u);
  const SubRing& s = r.SubRings[0];
  EXPECT_EQ(s.N, 256);
  EXPECT_EQ(s.Modulus, 262144u);
  EXPECT_FALSE(s.Factors.has_value());
  EXPECT_EQ(s.Mask, 0x3FFFFu);
  EXPECT_EQ(s.BRedConstant, (std::array<uint64_t, 2>{0x400000000000, 0}));
  EXPECT_EQ(s.MRedConstant, 0u);
  EXPECT_EQ(s.Type(), 0);
  const NTTTable& t = s.Table();
  EXPECT_EQ(t.NthRoot, 512u);
  EXPECT_EQ(t.PrimitiveRoot, 0u);
  EXPECT_THAT(t.RootsForward, IsEmpty());
  EXPECT_THAT(t.RootsBackward, IsEmpty());
  EXPECT_EQ(t.NInv, 0u);
  ASSERT_EQ(r.ModulusAtLevel.size(), 1u);
  EXPECT_EQ(r.ModulusAtLevel[0], bignum::NewInt(262144));
  EXPECT_THAT(r.RescaleConstants, IsEmpty());
  EXPECT_EQ(r.Level(), 0);
  EXPECT_EQ(r.N(), 256);
  EXPECT_NE(r.Pool().bufferPool, nullptr);
}

// Table generation stops at the first failing modulus; the ring comes back, and that sub-ring
// and the ones after it have no tables.
TEST(RingConstructionTest, TableErrorsReturnTheRing) {
  struct Case {
    std::vector<uint64_t> moduli;
    const char* error;
    std::size_t withTables;
  };
  const Case cases[] = {
      {{0x40000}, "invalid modulus: 262144 is not prime)", 0},
      {{(uint64_t{1} << 61) - 1}, "invalid modulus: 2305843009213693951 != 1 mod NthRoot)", 0},
      {{kQ, 0x40000}, "invalid modulus: 262144 is not prime)", 1},
      {{0x40000, kQ}, "invalid modulus: 262144 is not prime)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    errors::Result<Ring> r = NewRing(256, c.moduli);
    EXPECT_EQ(r.error().Text(), c.error);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->SubRings.size(), c.moduli.size());
    for (std::size_t i = 0; i < c.moduli.size(); ++i)
      EXPECT_EQ(r->SubRings[i].Table().RootsForward.size(), i < c.withTables ? 256u : 0u) << i;
  }
}

// A ring that came back with the error of its tables is still a ring (the pair stays), and a
// transform on it stops naming that error, not the length of an empty table; the sub-rings
// after the one that failed name it too.
TEST(RingConstructionTest, TransformOnARingWithoutTablesNamesTheCause) {
  errors::Result<Ring> r = NewRing(256, std::vector<uint64_t>{17});
  EXPECT_EQ(r.error().Text(), "invalid modulus: 17 != 1 mod NthRoot)");
  ASSERT_TRUE(r.has_value());
  const Ring& ring = r.value();
  EXPECT_EQ(ring.N(), 256);
  EXPECT_EQ(ring.Level(), 0);
  Poly p = ring.NewPoly();
  const std::string cause =
      "the ring's transform tables were not built: invalid modulus: 17 != 1 mod NthRoot\\)";
  EXPECT_EXIT(ring.NTT(p, p), testing::ExitedWithCode(2), cause);
  EXPECT_EXIT(ring.INTT(p, p), testing::ExitedWithCode(2), cause);

  errors::Result<Ring> chain = NewRing(256, std::vector<uint64_t>{kQ, 0x40000, kQ1});
  ASSERT_TRUE(chain.has_value());
  Row row(256, 1);
  chain->SubRings[0].NTT(row, row);  // built before the failure
  EXPECT_EXIT(chain->SubRings[2].NTT(row, row), testing::ExitedWithCode(2),
              "the ring's transform tables were not built: the tables of modulus 1 failed "
              "first: invalid modulus: 262144 is not prime\\)");
  // Tables never generated at all.
  errors::Result<SubRing> bare =
      NewSubRingWithCustomNTT(256, kQ, NewNumberTheoreticTransformerStandard, 512);
  ASSERT_TRUE(bare.ok());
  EXPECT_EXIT(bare->NTT(row, row), testing::ExitedWithCode(2),
              "the ring's transform tables were not built: they were never generated");
}

// Degree and chain are validated in this order, before any sub-ring is built, and return no ring.
TEST(RingConstructionTest, ValidationErrorsReturnNoRing) {
  const std::string degree = "invalid ring degree: must be a power of 2 greater than 8";
  const std::string empty = "invalid ModuliChain (must be a non-empty []uint64)";
  const std::string repeated = "invalid ModuliChain (moduli are not distinct)";
  struct Case {
    int64_t n;
    std::vector<uint64_t> moduli;
    std::string error;
  };
  const Case cases[] = {
      {4, {kQ}, degree},         {12, {kQ}, degree},
      {0, {kQ}, degree},         {-256, {kQ}, degree},
      {4, {}, degree},           {256, {}, empty},
      {256, {kQ, kQ}, repeated}, {256, {0x40000, kQ, 0x40000}, repeated},
  };
  for (const Case& c : cases) {
    errors::Result<Ring> r = NewRing(c.n, c.moduli);
    EXPECT_EQ(r.error().Text(), c.error) << "N=" << c.n << " with " << c.moduli.size() << " moduli";
    EXPECT_FALSE(r.has_value());
  }
  EXPECT_TRUE(NewRing(8, std::vector<uint64_t>{kQ}).ok());
}

// Table generation refuses moduli of 2^61 and more, whatever builds the tables; the largest
// primes below 2^61 that fit each ring pass. Primes from python3 sympy.isprime: the largest
// below and the first above 2^61 that are 1 mod 512 (resp. 1 mod 16 and 1 mod 1024), and the
// largest below 2^63 that is 1 mod 512.
TEST(RingConstructionTest, ModuliFromTwoToTheSixtyOneAreRefused) {
  struct Case {
    int64_t n;
    NTTConstructor ctor;
    int64_t nthRoot;
    uint64_t q;
    bool refused;
  };
  const NTTConstructor std = NewNumberTheoreticTransformerStandard;
  const NTTConstructor ci = NewNumberTheoreticTransformerConjugateInvariant;
  const Case cases[] = {
      {256, std, 512, 2305843009213687297, false}, {256, std, 512, 2305843009213704193, true},
      {8, std, 16, 2305843009213693921, false},    {8, std, 16, 2305843009213694017, true},
      {256, ci, 1024, 2305843009213683713, false}, {256, ci, 1024, 2305843009213704193, true},
      {256, std, 512, 9223372036854758401, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    const std::vector<uint64_t> chain{c.q};
    errors::Result<Ring> r = NewRingWithCustomNTT(c.n, chain, c.ctor, c.nthRoot);
    ASSERT_TRUE(r.has_value());
    const std::size_t half = static_cast<std::size_t>(c.nthRoot / 2);
    EXPECT_EQ(r->SubRings[0].Table().RootsForward.size(), c.refused ? 0u : half);
    if (!c.refused) {
      EXPECT_TRUE(r.ok()) << r.error().Text();
      continue;
    }
    const std::string want = "invalid modulus: " + std::to_string(c.q) +
                             " is not below 2^61, the bound of the lazy transforms";
    EXPECT_EQ(r.error().Text(), want);
    errors::Result<SubRing> s = NewSubRingWithCustomNTT(c.n, c.q, c.ctor, c.nthRoot);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->generateNTTConstants().Text(), want);
  }
}

// NthRoot is a power of two, at least the root order whose tables the transform reads (2N
// standard, 4N conjugate-invariant; none for another kind), and at most 2^24. Refused values
// give no ring; 2^24 itself passes construction and fails on the modulus, before any table
// is allocated.
TEST(RingConstructionTest, NthRootIsAPowerOfTwoTheTransformCanReadWithin2To24) {
  const NTTConstructor std = NewNumberTheoreticTransformerStandard;
  const NTTConstructor ci = NewNumberTheoreticTransformerConjugateInvariant;
  const std::string low = "invalid NthRoot: NthRoot=";
  const std::string standard =
      " must be a power of two of at least 2N=512 for the standard transform";
  const std::string conjugate =
      " must be a power of two of at least 4N=1024 for the conjugate-invariant transform";
  struct Case {
    NTTConstructor ctor;
    int64_t nthRoot;
    std::string error;  // empty: builds
    bool ring;          // a ring comes back
  };
  const Case cases[] = {
      {std, 128, low + "128" + standard, false},
      {std, 256, low + "256" + standard, false},
      {std, 511, low + "511" + standard, false},
      {std, 768, low + "768" + standard, false},
      {std, 512, "", true},
      {std, 1024, "", true},
      {std, 2048, "", true},
      {ci, 512, low + "512" + conjugate, false},
      {ci, 1536, low + "1536" + conjugate, false},
      {ci, 1024, "", true},
      {ci, 2048, "", true},
      {std, int64_t{1} << 24, "invalid modulus: 1125899906826241 != 1 mod NthRoot)", true},
      {std, int64_t{1} << 25, low + "33554432 exceeds 2^24, the bound on transform tables", false},
      {newCustomNTT, 24, low + "24 is not a power of two", false},
      {newCustomNTT, 8, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nthRoot);
    errors::Result<Ring> r =
        NewRingWithCustomNTT(256, std::vector<uint64_t>{kQ2048}, c.ctor, c.nthRoot);
    EXPECT_EQ(r.ok() ? "" : r.error().Text(), c.error);
    EXPECT_EQ(r.has_value(), c.ring);
    if (r.ok()) {
      EXPECT_EQ(r->SubRings[0].Table().RootsForward.size(),
                static_cast<std::size_t>(c.nthRoot / 2));
    }
  }
}

// 2N is formed only for degrees whose tables can exist; larger ones get the table bound (or the
// earlier degree and chain errors) without a signed overflow, which the sanitizer build checks.
TEST(RingConstructionTest, HugeDegreesGetTheTableBound) {
  struct Case {
    int64_t n;
    std::vector<uint64_t> moduli;
    std::string error;
    bool ring;
  };
  const Case cases[] = {
      {int64_t{1} << 23, {kQ}, "invalid modulus: 281474976729601 != 1 mod NthRoot)", true},
      {int64_t{1} << 24,
       {kQ},
       "invalid NthRoot: NthRoot=33554432 exceeds 2^24, the bound on transform tables",
       false},
      {int64_t{1} << 62,
       {kQ},
       "invalid NthRoot: NthRoot=9223372036854775808 exceeds 2^24, the bound on transform tables",
       false},
      {int64_t{1} << 62, {}, "invalid ModuliChain (must be a non-empty []uint64)", false},
      {INT64_MAX, {kQ}, "invalid ring degree: must be a power of 2 greater than 8", false},
  };
  for (const Case& c : cases) {
    errors::Result<Ring> r = NewRing(c.n, c.moduli);
    EXPECT_EQ(r.error().Text(), c.error) << c.n;
    EXPECT_EQ(r.has_value(), c.ring) << c.n;
  }
}

TEST(RingConstructionTest, TypeOfAnotherKindStopsWithItsName) {
  errors::Result<SubRing> s = NewSubRingWithCustomNTT(8, kQ, newCustomNTT, 16);
  ASSERT_TRUE(s.ok());
  EXPECT_EXIT((void)s->Type(), testing::ExitedWithCode(2),
              "^invalid NumberTheoreticTransformer type: CustomNTT\n$");
}

TEST(RingConstructionTest, NonPositiveNthRootStops) {
  const std::vector<uint64_t> chain{kQ};
  EXPECT_EXIT((void)NewRingWithCustomNTT(256, chain, NewNumberTheoreticTransformerStandard, 0),
              testing::ExitedWithCode(2), "invalid NthRoot: NthRoot=0 should be greater than 0");
  EXPECT_EXIT((void)NewRingWithCustomNTT(256, chain, NewNumberTheoreticTransformerStandard, -1),
              testing::ExitedWithCode(2), "invalid NthRoot: NthRoot=-1 should be greater than 0");
}

// A refused ring is no ring: taking its value anyway stops the program with the refusal.
TEST(RingConstructionTest, ValueOfARefusedRingStopsNamingTheRefusal) {
  // NthRoot = N: too small for a negacyclic transform, so no ring comes back.
  const std::vector<uint64_t> chain{kQ};
  errors::Result<Ring> r =
      NewRingWithCustomNTT(256, chain, NewNumberTheoreticTransformerStandard, 256);
  ASSERT_FALSE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r.error().Text(),
            "invalid NthRoot: NthRoot=256 must be a power of two of at least 2N=512 for the "
            "standard transform");
  EXPECT_EXIT((void)r.value().N(), testing::ExitedWithCode(2),
              "^errors: value\\(\\) of a Result that holds no value, only the error "
              "\"invalid NthRoot: NthRoot=256 must be a power of two of at least 2N=512 for the "
              "standard transform\"\n$");
}

TEST(RingConstructionTest, CheckFactorsAndCheckPrimitiveRoot) {
  struct Case {
    uint64_t m;
    std::vector<uint64_t> factors;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {12, {2, 3}, ""},
      {12, {4}, "composite factor"},
      {12, {3, 2, 2}, ""},  // order and repetition do not matter
      {6, {2}, "incomplete factor list"},
      {6, {2, 3, 7}, ""},  // a prime that does not divide is accepted
      {kQ - 1, {2, 3, 5, 14621, 167113}, ""},
      {kQ - 1, {2, 3, 5, 14621}, "incomplete factor list"},
      // Every prime divides 0.
      {0, {2, 3}, "incomplete factor list: 0 has no finite factorisation"},
      {0, {}, "incomplete factor list: 0 has no finite factorisation"},
  };
  for (const Case& c : cases) {
    const errors::Error e = CheckFactors(c.m, c.factors);
    EXPECT_EQ(e ? e.Text() : "", c.error) << c.m;
  }
  const std::vector<uint64_t> f{2, 3, 5, 14621, 167113};
  EXPECT_FALSE(CheckPrimitiveRoot(11, kQ, f));
  // 10 is not a generator: 10^((Q-1)/p) = 1 for some listed p.
  EXPECT_EQ(CheckPrimitiveRoot(10, kQ, f).Text(), "invalid primitive root");
  EXPECT_EQ(CheckPrimitiveRoot(11, kQ, std::vector<uint64_t>{2, 3}).Text(),
            "incomplete factor list");
}

// Multiplicative order of g modulo a small prime q, by repeated multiplication.
uint64_t orderOf(uint64_t g, uint64_t q) {
  uint64_t x = g % q, k = 1;
  while (x != 1) {
    x = x * g % q;
    ++k;
  }
  return k;
}

// For primes whose smallest generator is 2, the search starts at 3 and returns the next one.
TEST(RingConstructionTest, PrimitiveRootSkipsTwo) {
  for (uint64_t q : {11, 13, 19, 29, 37, 53, 59, 61, 67, 83, 101}) {
    SCOPED_TRACE(q);
    ASSERT_EQ(orderOf(2, q), q - 1);
    uint64_t want = 3;
    while (orderOf(want, q) != q - 1) ++want;
    const PrimitiveRootResult got = PrimitiveRoot(q, std::nullopt);
    EXPECT_FALSE(got.err);
    EXPECT_EQ(got.g, want);
    ASSERT_TRUE(got.factors.has_value());
    for (uint64_t p : *got.factors) EXPECT_EQ((q - 1) % p, 0u) << p;
  }
  const PrimitiveRootResult forQ = PrimitiveRoot(kQ, std::vector<uint64_t>{2, 3, 5, 14621, 167113});
  EXPECT_FALSE(forQ.err);
  EXPECT_EQ(forQ.g, 11u);
  const PrimitiveRootResult bad = PrimitiveRoot(13, std::vector<uint64_t>{2});
  EXPECT_EQ(bad.err.Text(), "incomplete factor list");
  EXPECT_EQ(bad.g, 0u);
}

// Row j-1 holds, for i < j, the Montgomery form modulo q_i of -q_j^-1 mod q_i.
TEST(RingConstructionTest, RescaleConstantsAndModulusAtLevel) {
  struct Case {
    int64_t n;
    std::vector<uint64_t> moduli;
  };
  // The last case puts a 61-bit prime after a small one, so the exponentiation starts from an
  // unreduced base whose square exceeds q_i * 2^64.
  const Case cases[] = {{256, {kQ, kQ1}}, {8, {17, 97, 113}}, {8, {97, Qi60()[0]}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moduli[1]);
    const Ring r = mustRing(c.n, c.moduli);
    const std::size_t L = c.moduli.size() - 1;
    EXPECT_EQ(r.Level(), static_cast<int64_t>(L));
    EXPECT_EQ(r.ModuliChain(), c.moduli);
    ASSERT_EQ(r.RescaleConstants.size(), L);
    bignum::Int product = 1;
    for (std::size_t i = 0; i <= L; ++i) {
      product *= bignum::NewInt(c.moduli[i]);
      EXPECT_EQ(r.ModulusAtLevel[i], product) << i;
    }
    for (std::size_t j = 1; j <= L; ++j) {
      ASSERT_EQ(r.RescaleConstants[j - 1].size(), j);
      for (std::size_t i = 0; i < j; ++i) {
        const uint64_t qi = c.moduli[i];
        const uint64_t inv = PowMod(c.moduli[j] % qi, qi - 2, qi);
        ASSERT_EQ(MulMod(inv, c.moduli[j], qi), 1u);
        EXPECT_EQ(r.RescaleConstants[j - 1][i], WideMForm(qi - inv, qi)) << j << "," << i;
      }
    }
  }
}

// Fills every row of p with words below bound(row).
void fill(const Poly& p, std::mt19937_64& rng, const std::function<uint64_t(std::size_t)>& bound) {
  for (std::size_t i = 0; i < p.Coeffs.size(); ++i)
    for (uint64_t& w : p.Coeffs[i]) w = rng() % bound(i);
}

// Level by level with each level's own modulus, on a ring of two moduli.
TEST(RingOperationsTest, OperationsUseEachLevelsModulus) {
  const Ring r = mustRing(256, {kQ, kQ1});
  const uint64_t q[] = {kQ, kQ1};
  const auto reduced = [&](std::size_t i) { return q[i]; };
  std::mt19937_64 rng(9);
  Poly a = r.NewPoly(), b = r.NewPoly(), c = r.NewPoly(), out = r.NewPoly();
  fill(a, rng, reduced);
  fill(b, rng, reduced);
  fill(c, rng, reduced);
  a.Coeffs[0][0] = 0;

  // a + (q - a, with 0 for 0) = 0
  Poly neg = r.NewPoly();
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t k = 0; k < 256; ++k)
      neg.Coeffs[i][k] = a.Coeffs[i][k] ? q[i] - a.Coeffs[i][k] : 0;
  r.Add(a, neg, out);
  EXPECT_EQ(rowOf(out, 0), Row(256, 0));
  EXPECT_EQ(rowOf(out, 1), Row(256, 0));

  r.Add(a, b, out);
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t k = 0; k < 256; ++k)
      ASSERT_EQ(out.Coeffs[i][k], (a.Coeffs[i][k] + b.Coeffs[i][k]) % q[i]) << i << "," << k;

  Poly words = r.NewPoly();
  for (std::size_t i = 0; i < 2; ++i)
    for (uint64_t& w : words.Coeffs[i]) w = rng();
  words.Coeffs[1][3] = ~uint64_t{0};
  r.Reduce(words, out);
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t k = 0; k < 256; ++k) ASSERT_EQ(out.Coeffs[i][k], words.Coeffs[i][k] % q[i]);

  Poly am = r.NewPoly();
  r.MForm(a, am);
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t k = 0; k < 256; ++k)
      ASSERT_EQ(am.Coeffs[i][k], WideMForm(a.Coeffs[i][k], q[i]));
  r.IMForm(am, out);
  EXPECT_TRUE(out.Equal(a));

  // c + MForm(a) * b * 2^-64 = c + a*b
  Poly acc = c.CopyNew();
  r.MulCoeffsMontgomeryThenAdd(am, b, acc);
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t k = 0; k < 256; ++k)
      ASSERT_EQ(acc.Coeffs[i][k],
                (c.Coeffs[i][k] + MulMod(a.Coeffs[i][k], b.Coeffs[i][k], q[i])) % q[i]);
}

// Equal as declared: congruent words are equal, and both operands come out reduced; rows of
// different lengths are unequal before anything is reduced; rows above the level are compared
// word for word and left as they are.
TEST(RingOperationsTest, EqualReducesBothOperandsInPlace) {
  const Ring r = mustRing(256, {kQ});
  Poly p = r.NewPoly(), s = r.NewPoly();
  p.Coeffs[0][3] = kQ + 5;
  s.Coeffs[0][3] = 5;
  s.Coeffs[0][9] = ~uint64_t{0};
  p.Coeffs[0][9] = ~uint64_t{0} % kQ;
  const Poly shared = p;  // a copy of the record sees the reduction too
  EXPECT_TRUE(r.Equal(p, s));
  EXPECT_EQ(p.Coeffs[0][3], 5u);
  EXPECT_EQ(shared.Coeffs[0][3], 5u);
  EXPECT_EQ(s.Coeffs[0][9], ~uint64_t{0} % kQ);
  s.Coeffs[0][3] = 2 * kQ + 6;
  EXPECT_FALSE(r.Equal(s, p));
  EXPECT_EQ(s.Coeffs[0][3], 6u);  // reduced even though unequal
  const Poly constant = r.NewPoly();
  constant.Coeffs[0][1] = kQ + 1;
  Poly one = r.NewPoly();
  one.Coeffs[0][1] = 1;
  EXPECT_TRUE(r.Equal(constant, one));  // a const handle is taken, and reduced, too
  EXPECT_EQ(constant.Coeffs[0][1], 1u);

  Poly shorter = NewPoly(248, 0);
  p.Coeffs[0][0] = shorter.Coeffs[0][0] = kQ + 1;
  EXPECT_FALSE(r.Equal(p, shorter));
  EXPECT_EQ(p.Coeffs[0][0], kQ + 1);
  EXPECT_EQ(shorter.Coeffs[0][0], kQ + 1);

  // A second row, above the ring's level: not reduced, so a congruent word there is unequal.
  Poly two = NewPoly(256, 1), other = NewPoly(256, 1);
  two.Coeffs[0][0] = kQ;
  two.Coeffs[1][0] = kQ + 7;
  other.Coeffs[1][0] = 7;
  EXPECT_FALSE(r.Equal(two, other));
  EXPECT_EQ(two.Coeffs[0][0], 0u);
  EXPECT_EQ(two.Coeffs[1][0], kQ + 7);
  other.Coeffs[1][0] = kQ + 7;
  EXPECT_TRUE(r.Equal(two, other));
  EXPECT_FALSE(r.Equal(two, p));  // two rows against one
}

// EqualResidues, the comparison that changes nothing: words congruent mod Q are equal, and
// neither operand is reduced by it.
TEST(RingOperationsTest, EqualResiduesComparesResiduesAndChangesNeitherOperand) {
  const Ring r = mustRing(256, {kQ});
  Poly p = r.NewPoly(), s = r.NewPoly();
  for (std::size_t k = 0; k < 256; ++k) p.Coeffs[0][k] = s.Coeffs[0][k] = k * 1000003;
  p.Coeffs[0][17] = kQ + 5;
  s.Coeffs[0][17] = 5;
  s.Coeffs[0][200] += kQ;
  s.Coeffs[0][255] = ~uint64_t{0};
  p.Coeffs[0][255] = ~uint64_t{0} % kQ;
  EXPECT_TRUE(r.EqualResidues(p, s));
  EXPECT_TRUE(r.EqualResidues(s, s.CopyNew()));  // the same words, unreduced ones among them
  EXPECT_EQ(p.Coeffs[0][17], kQ + 5);
  EXPECT_EQ(s.Coeffs[0][200], 200u * 1000003 + kQ);
  EXPECT_EQ(s.Coeffs[0][255], ~uint64_t{0});
  p.Coeffs[0][17] = 6;
  EXPECT_FALSE(r.EqualResidues(p, s));
  p.Coeffs[0][17] = 5;
  p.Coeffs[0][0] = kQ;  // 0 mod Q, as s's word is
  EXPECT_TRUE(r.EqualResidues(p, s));
  p.Coeffs[0][0] = 2 * kQ + 1;
  EXPECT_FALSE(r.EqualResidues(p, s));
}

TEST(RingOperationsTest, EqualResiduesOfRowsOfDifferentLengthIsFalse) {
  const Ring r = mustRing(256, {kQ});
  Poly p = r.NewPoly();
  Poly shorter = NewPoly(248, 0);
  p.Coeffs[0][0] = kQ + 5;
  shorter.Coeffs[0][0] = kQ + 5;
  EXPECT_FALSE(r.EqualResidues(p, shorter));
  EXPECT_EQ(p.Coeffs[0][0], kQ + 5);
  EXPECT_EQ(shorter.Coeffs[0][0], kQ + 5);
}

// On a ring of level 0, operands with a second row: no operation reads or writes it, while
// Equal still compares whole matrices.
TEST(RingOperationsTest, RowsAboveTheLevelAreUntouched) {
  const Ring r = mustRing(256, {kQ});
  std::mt19937_64 rng(10);
  const auto residues = [](std::size_t) { return kQ; };
  Poly a = NewPoly(256, 1), b = NewPoly(256, 1), out = NewPoly(256, 1);
  fill(a, rng, residues);
  fill(b, rng, residues);
  for (uint64_t& w : a.Coeffs[1]) w += kQ;  // unreduced: a reduction would show
  const Row a1 = rowOf(a, 1), b1 = rowOf(b, 1);
  const Row sentinel(256, ~uint64_t{0});
  const std::pair<const char*, std::function<void()>> ops[] = {
      {"Add", [&] { r.Add(a, b, out); }},
      {"Reduce", [&] { r.Reduce(a, out); }},
      {"MForm", [&] { r.MForm(a, out); }},
      {"IMForm", [&] { r.IMForm(a, out); }},
      {"MulCoeffsMontgomeryThenAdd", [&] { r.MulCoeffsMontgomeryThenAdd(b, b, out); }},
      {"NTT", [&] { r.NTT(b, out); }},
      {"INTT", [&] { r.INTT(b, out); }},
      {"NTT in place",
       [&] {
         r.NTT(a, a);
         r.INTT(a, a);
       }},
  };
  for (const auto& [name, op] : ops) {
    std::copy(sentinel.begin(), sentinel.end(), out.Coeffs[1].begin());
    std::fill(out.Coeffs[0].begin(), out.Coeffs[0].end(), 0);
    op();
    EXPECT_EQ(rowOf(out, 1), sentinel) << name;
    EXPECT_EQ(rowOf(a, 1), a1) << name;
    EXPECT_EQ(rowOf(b, 1), b1) << name;
  }
  Poly c = a.CopyNew();
  EXPECT_TRUE(r.Equal(a, c));
  EXPECT_TRUE(r.EqualResidues(a, c));
  EXPECT_EQ(rowOf(a, 1), a1);
  c.Coeffs[1][9] ^= 1;
  EXPECT_FALSE(r.Equal(a, c));
  EXPECT_FALSE(r.EqualResidues(a, c));
}

// The transforms' declared input ranges, at their edges: words below 4q (NTT) and 2q (INTT)
// give the transform of their residues, the words q - 1 + kq for the largest k among them.
TEST(RingOperationsTest, TransformsTakeTheirDeclaredInputRanges) {
  const Ring r = mustRing(256, {kQ});
  std::mt19937_64 rng(14);
  for (const uint64_t multiples : {4u, 2u}) {
    const bool forward = multiples == 4;
    Poly residues = r.NewPoly(), words = r.NewPoly();
    for (std::size_t k = 0; k < 256; ++k) {
      residues.Coeffs[0][k] = k % 3 == 0 ? kQ - 1 : rng() % kQ;
      words.Coeffs[0][k] =
          residues.Coeffs[0][k] + (k % 3 == 0 ? multiples - 1 : rng() % multiples) * kQ;
    }
    Poly want = r.NewPoly(), got = r.NewPoly();
    if (forward) {
      r.NTT(residues, want);
      r.NTT(words, got);
    } else {
      r.INTT(residues, want);
      r.INTT(words, got);
    }
    EXPECT_EQ(rowOf(got, 0), rowOf(want, 0)) << (forward ? "NTT" : "INTT");
    for (uint64_t w : rowOf(got, 0)) ASSERT_LT(w, kQ);
  }
}

// The declared pool: arrays of N words, new ones zero-filled, given-back ones handed out again
// with their words, shared by every copy of the pool; arrays of another length are not taken
// back; GetBuffPoly makes level + 1 zero rows of N words in storage of its own.
TEST(RingOperationsTest, PoolHandsOutArraysOfNWords) {
  Ring r = mustRing(256, {kQ, kQ1, Qi60()[0]});
  const BufferPool& pool = r.Pool();
  EXPECT_EQ(pool.GetLevel(), 2);
  std::shared_ptr<std::vector<uint64_t>> a = pool.GetBuffUintArray();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(*a, Row(256, 0));
  (*a)[5] = 42;
  const uint64_t* words = a->data();
  const BufferPool copy = pool;
  copy.RecycleBuffUintArray(a);
  std::shared_ptr<std::vector<uint64_t>> again = pool.GetBuffUintArray();
  EXPECT_EQ(again->data(), words);
  EXPECT_EQ((*again)[5], 42u);

  pool.RecycleBuffUintArray(std::make_shared<std::vector<uint64_t>>(255, 9));
  pool.RecycleBuffUintArray(nullptr);
  EXPECT_EQ(*pool.GetBuffUintArray(), Row(256, 0));  // a new one: the short array was dropped

  const BufferPool reused = NewPool(r, std::span<const BufferPool>(&pool, 1));
  reused.RecycleBuffUintArray(again);
  EXPECT_EQ(pool.GetBuffUintArray()->data(), words);

  Poly p = pool.GetBuffPoly();
  ASSERT_EQ(p.Coeffs.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rowOf(p, i), Row(256, 0)) << i;

  EXPECT_EXIT((void)BufferPool{}.GetBuffUintArray(), testing::ExitedWithCode(2),
              "ring: the buffer pool of this ring was never made");
}

// ModuliChainLength counts every modulus of the chain, whatever the level in use.
TEST(RingOperationsTest, ModuliChainLengthCountsTheWholeChain) {
  Ring r = mustRing(256, {kQ, kQ1, Qi60()[0]});
  EXPECT_EQ(r.ModuliChainLength(), 3);
  r.setLevel(0);
  EXPECT_EQ(r.ModuliChainLength(), 3);
  EXPECT_EQ(r.Level(), 0);
  EXPECT_EQ(mustRing(256, {kQ}).ModuliChainLength(), 1);
}

}  // namespace
}  // namespace dkgvec::ring
