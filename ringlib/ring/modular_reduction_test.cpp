// Word-level reductions and the row kernels, checked against wide remainders computed with
// unsigned __int128 in the test.

#include "ringlib/ring/modular_reduction.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "ringlib/ring/vec_ops.h"
#include "testing/modulus_q.h"
#include "testing/wide_arithmetic.h"

namespace dkgvec::ring {
namespace {

using testutil::kQ;

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

using testutil::MulMod;
using testutil::WideMForm;

struct Consts {
  uint64_t q;
  std::array<uint64_t, 2> bred;
  uint64_t mred;
};
Consts constsOf(uint64_t q) { return {q, GenBRedConstant(q), GenMRedConstant(q)}; }

TEST(ModularReductionTest, ConstantsOfQ) {
  EXPECT_EQ(GenBRedConstant(kQ), (std::array<uint64_t, 2>{0xFFFF, 0xFFFFB5FF00001564}));
  EXPECT_EQ(GenMRedConstant(kQ), 0x04ADE8E12D63B601u);
  EXPECT_EQ(MForm(1, kQ, GenBRedConstant(kQ)), 281473735150081u);
}

// floor(2^128 / q) = floor((2^128 - 1) / q) for every q that is not a power of two; the power
// of two 2^18 (the rounding ring's modulus) is the exact case.
TEST(ModularReductionTest, ReductionConstantsOfOtherModuli) {
  const u128 all = ~u128{0};
  for (uint64_t q : {uint64_t{3}, uint64_t{17}, uint64_t{12289}, kQ, (uint64_t{1} << 61) - 1}) {
    SCOPED_TRACE(q);
    const u128 u = all / q;
    EXPECT_EQ(GenBRedConstant(q), (std::array<uint64_t, 2>{hi64(u), lo64(u)}));
    EXPECT_EQ(q * GenMRedConstant(q), 1u);
  }
  EXPECT_EQ(GenBRedConstant(0x40000), (std::array<uint64_t, 2>{0x400000000000, 0}));
}

TEST(ModularReductionTest, ScalarReductionsMatchWideRemainders) {
  std::mt19937_64 rng(1);
  for (uint64_t q : {uint64_t{12289}, kQ, (uint64_t{1} << 61) - 1}) {
    SCOPED_TRACE(q);
    const Consts c = constsOf(q);
    std::vector<uint64_t> reduced = {0, 1, 2, q - 2, q - 1};
    std::vector<uint64_t> words = {0, 1, q - 1, q, q + 1, 2 * q - 1, kMax - 1, kMax};
    for (int i = 0; i < 200; ++i) {
      reduced.push_back(rng() % q);
      words.push_back(rng());
    }
    for (uint64_t a : words) {
      SCOPED_TRACE(a);
      EXPECT_EQ(BRedAdd(a, q, c.bred), a % q);
      EXPECT_EQ(MForm(a, q, c.bred), WideMForm(a, q));
      const uint64_t im = IMForm(a, q, c.mred);
      EXPECT_LT(im, q);
      EXPECT_EQ(WideMForm(im, q), a % q);  // im * 2^64 = a (mod q)
    }
    for (std::size_t i = 0; i + 1 < reduced.size(); ++i) {
      const uint64_t a = reduced[i], b = reduced[i + 1];
      SCOPED_TRACE(testing::Message() << a << " * " << b);
      EXPECT_EQ(BRed(a, b, q, c.bred), MulMod(a, b, q));
      EXPECT_EQ(IMForm(MForm(a, q, c.bred), q, c.mred), a);
      EXPECT_EQ(MRed(MForm(a, q, c.bred), MForm(b, q, c.bred), q, c.mred),
                WideMForm(MulMod(a, b, q), q));
      const uint64_t lazy = MRedLazy(a, b, q, c.mred);
      EXPECT_GT(lazy, 0u);
      EXPECT_LT(lazy, 2 * q);
      EXPECT_EQ(WideMForm(lazy, q), MulMod(a, b, q));  // lazy * 2^64 = a*b (mod q)
      EXPECT_EQ(MRed(a, b, q, c.mred), lazy % q);
    }
  }
}

// Products below q*2^64 need not have reduced factors.
TEST(ModularReductionTest, BarrettAndMontgomeryTakeUnreducedFactorsBelowQTimes2To64) {
  const Consts c = constsOf(kQ);
  const uint64_t cases[][2] = {{kMax, kQ - 1}, {kMax / kQ * 7, kQ}, {1 << 20, kMax >> 21}};
  for (const auto& xy : cases) {
    SCOPED_TRACE(testing::Message() << xy[0] << " * " << xy[1]);
    EXPECT_EQ(BRed(xy[0], xy[1], kQ, c.bred), MulMod(xy[0], xy[1], kQ));
    EXPECT_EQ(WideMForm(MRed(xy[0], xy[1], kQ, c.mred), kQ), MulMod(xy[0], xy[1], kQ));
  }
  EXPECT_EQ(BRed(kQ - 1, kQ - 1, kQ, c.bred), 1u);
}

// A high half of x*y at or above the Montgomery correction leaves the lazy result in [q, 2q):
// rare for Q with reduced factors (hi(x*y) < 2^33), common with a full-word factor or a modulus
// near 2^61.
TEST(ModularReductionTest, MRedLazyCanLeaveAValueAtOrAboveQ) {
  struct Case {
    uint64_t q;
    bool fullWordX;
  };
  std::mt19937_64 rng(2);
  for (const Case& k : {Case{kQ, true}, Case{(uint64_t{1} << 61) - 1, false}}) {
    SCOPED_TRACE(k.q);
    const Consts c = constsOf(k.q);
    int above = 0;
    for (int i = 0; i < 1000; ++i) {
      const uint64_t x = k.fullWordX ? rng() : rng() % k.q, y = rng() % k.q;
      const uint64_t r = MRedLazy(x, y, k.q, c.mred);
      ASSERT_GT(r, 0u);
      ASSERT_LT(r, 2 * k.q);
      ASSERT_EQ(WideMForm(r, k.q), MulMod(x, y, k.q));
      if (r >= k.q) ++above;
    }
    EXPECT_GT(above, 0);
  }
}

TEST(ModularReductionTest, ConditionalSubtraction) {
  EXPECT_EQ(CRed(kQ, kQ), 0u);
  EXPECT_EQ(CRed(kQ - 1, kQ), kQ - 1);
  EXPECT_EQ(CRed(2 * kQ - 1, kQ), kQ - 1);
  EXPECT_EQ(IMForm(0, kQ, GenMRedConstant(kQ)), 0u);
}

// x^e by repeated multiplication, as the independent reference.
uint64_t slowPow(uint64_t x, uint64_t e, uint64_t p) {
  uint64_t r = 1 % p;
  for (uint64_t i = 0; i < e; ++i) r = MulMod(r, x, p);
  return r;
}

TEST(ModularReductionTest, ModExp) {
  EXPECT_EQ(ModExp(5, 0, kQ), 1u);
  EXPECT_EQ(ModExp(0, 0, kQ), 1u);
  for (uint64_t p : {uint64_t{17}, uint64_t{12289}, kQ})
    for (uint64_t x : {uint64_t{2}, uint64_t{3}, uint64_t{11}, p - 1})
      for (uint64_t e : {uint64_t{1}, uint64_t{2}, uint64_t{255}, uint64_t{4097}})
        EXPECT_EQ(ModExp(x, e, p), slowPow(x, e, p)) << x << "^" << e << " mod " << p;
  std::mt19937_64 rng(3);
  for (int i = 0; i < 20; ++i) {
    const uint64_t a = 1 + rng() % (kQ - 1);
    EXPECT_EQ(MulMod(ModExp(a, kQ - 2, kQ), a, kQ), 1u) << a;
  }
}

// Independently computed intermediate values of the Feldman run (t=2, n=3): the first words of
// the public polynomial A[0][0] after the forward transform, and the same words in Montgomery
// form.
TEST(ModularReductionTest, MontgomeryFormOfKnownTransformedWords) {
  const uint64_t plain[] = {240704132407161, 223306656863651, 268409250662521, 155094547912396,
                            26176259992900,  276984005844362, 7732527370012,   203934166805381,
                            5233576509348,   147043259261665, 74489035890710,  78140127821884,
                            67294254950903,  229929576041168, 117251344772938, 205725264064555};
  const uint64_t mont[] = {274205581274363, 145420557782506, 58725527583389,  27776938513293,
                           47527983277269,  65680540812513,  41421939364957,  213140000330907,
                           218838991978624, 136183978396368, 259333677983791, 15183806580191,
                           248844017304421, 105164450857807, 136875241350372, 213773921759715};
  const Consts c = constsOf(kQ);
  for (std::size_t i = 0; i < std::size(plain); ++i) {
    EXPECT_EQ(MForm(plain[i], kQ, c.bred), mont[i]) << i;
    EXPECT_EQ(IMForm(mont[i], kQ, c.mred), plain[i]) << i;
  }
}

// 2^-64 mod a prime q, as (2^64 mod q)^(q-2) by square-and-multiply on wide remainders.
uint64_t wideInvR(uint64_t q) { return testutil::PowMod(WideMForm(1, q), q - 2, q); }

// Each kernel against its per-word definition, once into a separate row and once in place
// (output = first input). The accumulator of mulcoeffsmontgomerythenaddvec starts as a copy of
// the first input, so both calls compute a + a*b*2^-64.
struct KernelCase {
  const char* name;
  bool anyWords;  // the first input may hold any word, not only residues
  bool scalar;    // the second input is one word, repeated
  std::function<void(std::span<const uint64_t>, std::span<const uint64_t>, std::span<uint64_t>,
                     const Consts&)>
      run;
  std::function<uint64_t(uint64_t a, uint64_t b, uint64_t q, uint64_t rinv)> expect;
};

TEST(ModularReductionTest, KernelsMatchPerWordDefinitionInPlaceAndSeparately) {
  const std::vector<KernelCase> cases = {
      {"addvec", false, false,
       [](auto a, auto b, auto out, const Consts& c) { addvec(a, b, out, c.q); },
       [](uint64_t a, uint64_t b, uint64_t q, uint64_t) {
         return static_cast<uint64_t>((u128{a} + b) % q);
       }},
      {"reducevec", true, false,
       [](auto a, auto, auto out, const Consts& c) { reducevec(a, out, c.q, c.bred); },
       [](uint64_t a, uint64_t, uint64_t q, uint64_t) { return a % q; }},
      {"mulcoeffsmontgomerythenaddvec", false, false,
       [](auto a, auto b, auto out, const Consts& c) {
         mulcoeffsmontgomerythenaddvec(a, b, out, c.q, c.mred);
       },
       [](uint64_t a, uint64_t b, uint64_t q, uint64_t rinv) {
         return static_cast<uint64_t>((a + u128{MulMod(MulMod(a, b, q), rinv, q)}) % q);
       }},
      {"mulscalarmontgomeryvec", false, true,
       [](auto a, auto b, auto out, const Consts& c) {
         mulscalarmontgomeryvec(a, b[0], out, c.q, c.mred);
       },
       [](uint64_t a, uint64_t b, uint64_t q, uint64_t rinv) {
         return MulMod(MulMod(a, b, q), rinv, q);
       }},
      {"mformvec", true, false,
       [](auto a, auto, auto out, const Consts& c) { mformvec(a, out, c.q, c.bred); },
       [](uint64_t a, uint64_t, uint64_t q, uint64_t) { return WideMForm(a, q); }},
      {"imformvec", true, false,
       [](auto a, auto, auto out, const Consts& c) { imformvec(a, out, c.q, c.mred); },
       [](uint64_t a, uint64_t, uint64_t q, uint64_t rinv) { return MulMod(a % q, rinv, q); }},
  };
  std::mt19937_64 rng(4);
  for (uint64_t q : {uint64_t{12289}, kQ}) {
    const Consts c = constsOf(q);
    const uint64_t rinv = wideInvR(q);
    ASSERT_EQ(MulMod(WideMForm(1, q), rinv, q), 1u);
    for (const KernelCase& k : cases) {
      SCOPED_TRACE(testing::Message() << k.name << " mod " << q);
      constexpr std::size_t n = 24;  // three blocks of eight
      std::vector<uint64_t> a(n), b(n);
      for (std::size_t i = 0; i < n; ++i) {
        a[i] = k.anyWords ? rng() : rng() % q;
        b[i] = k.scalar && i > 0 ? b[0] : rng() % q;
      }
      a[n - 1] = q - 1;
      if (!k.scalar) b[n - 1] = q - 1;  // addvec: (q-1) + (q-1) = q-2
      if (k.anyWords) a[1] = kMax;
      std::vector<uint64_t> separate = a;
      k.run(a, b, separate, c);
      for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(separate[i], k.expect(a[i], b[i], q, rinv)) << "index " << i;
      std::vector<uint64_t> inPlace = a;
      k.run(inPlace, b, inPlace, c);
      EXPECT_EQ(inPlace, separate);
    }
  }
  std::vector<uint64_t> top(8, kQ - 1), sum(8);
  addvec(top, top, sum, kQ);
  EXPECT_EQ(sum, std::vector<uint64_t>(8, kQ - 2));
}

// The exact steps of the protocols' coefficient arithmetic, for any words and any modulus that
// fits a word: small and large moduli, one above 2^63, and words at every edge of each path
// (a product or sum that fits a word, operands below q, and neither).
TEST(ModularReductionTest, ExactStepsMatchWideRemaindersForAnyWords) {
  std::mt19937_64 rng(21);
  for (const uint64_t q : {uint64_t{2}, uint64_t{12289}, kQ, (uint64_t{1} << 63) + 29, kMax - 58}) {
    SCOPED_TRACE(q);
    const std::array<uint64_t, 2> bred = GenBRedConstant(q);
    std::vector<uint64_t> words = {
        0, 1, 2, q - 1, q, q + 1, uint64_t{1} << 32, uint64_t{1} << 63, kMax - 1, kMax};
    for (int i = 0; i < 6; ++i) words.push_back(rng());
    for (int i = 0; i < 6; ++i) words.push_back(rng() % q);
    for (const uint64_t a : words)
      for (const uint64_t b : words) {
        ASSERT_EQ(MulModExact(a, b, q, bred), MulMod(a, b, q)) << a << " * " << b;
        ASSERT_EQ(AddModExact(a, b, q), static_cast<uint64_t>((u128{a} + b) % q))
            << a << " + " << b;
        for (const uint64_t c : {uint64_t{0}, q - 1, q, kMax}) {
          ASSERT_EQ(MulAddModExact(a, b, c, q, bred), static_cast<uint64_t>((u128{a} * b + c) % q))
              << a << " * " << b << " + " << c;
          // Reduced there; elsewhere the word is the one the ring's Add leaves, not a residue.
          if (c <= q && q <= uint64_t{1} << 63) {
            ASSERT_EQ(MulModThenAdd(a, b, c, q, bred), static_cast<uint64_t>((u128{a} * b + c) % q))
                << a << " * " << b << " + " << c;
          }
        }
      }
  }
}

}  // namespace
}  // namespace dkgvec::ring
