// GaussianSampler: the ziggurat tables, each path of a draw (fast accept, wedge, tail, bound
// rejection) with the bytes it consumes, the signed residues written per level, the Montgomery
// flag, and the party-0 secret polynomials of the Feldman run as known answers.

#include "ringlib/ring/sampler_gaussian.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "testing/hex.h"
#include "testing/modulus_q.h"
#include "testing/prngs.h"
#include "testing/wide_arithmetic.h"

namespace dkgvec::ring {
namespace {

using testutil::kQ;

using testutil::RecordingPRNG;
using testutil::ScriptPRNG;

using Bytes = std::vector<uint8_t>;
using testing::ElementsAre;

constexpr uint64_t kQ1 = 0x40002001;  // a second NTT-friendly prime, for two-level rings
constexpr std::size_t kChunk = 1024;
// The protocols' parameters: Bound is exactly 2 Sigma.
constexpr DiscreteGaussian kSystem{6.108187070284607, 12.216374140569213};

// Stream bytes for the ziggurat, built from values the design states rather than from the
// sampler's own tables.
class Script {
 public:
  explicit Script(double sigma) : sigma_(sigma) {}

  // An 8-byte slot whose first four bytes are u little-endian; the sign is the top bit of the
  // fourth byte. Bytes 4..7 are never read; 0xA5 there would show if they were.
  Script& slot(uint32_t u) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    bytes.insert(bytes.end(), {0xA5, 0xA5, 0xA5, 0xA5});
    return *this;
  }
  // A fast-path slot of strip 127 whose deviate times sigma is t (to within 2e-6), so that the
  // sample is the integer nearest t. wn[127] = 1.6030948e-09 and kn[127] = 0x77D664E5 are the
  // design's telling entries; j stays far below kn[127] for t <= 13.
  Script& fast(double t, bool positive) {
    const auto j = static_cast<uint32_t>(t / sigma_ / double{1.6030948e-09f}) | 0x7F;
    return slot(j | (positive ? 0x80000000u : 0));
  }
  // A slot of strip 1 (kn[1] = 0: always the wedge) at 0.7 of the strip's width
  // d1 = sqrt(-2 ln fn[1]) = 0.2723 (fn[1] = 0.9635997), so x = 0.1906 and sigma x = 1.16.
  Script& strip1(bool positive) {
    return slot((static_cast<uint32_t>(0.7 * 2147483648.0) & ~0x7Fu) | 1 |
                (positive ? 0x80000000u : 0));
  }
  // A slot of strip 0 beyond kn[0] = 0x76AD2212: the tail.
  Script& tail(bool positive) { return slot(0x76AD2280u | (positive ? 0x80000000u : 0)); }
  // An 8-byte word little-endian; only its low 53 bits make the fraction U.
  Script& word(uint64_t w) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return *this;
  }
  Script& padChunk(double t, bool positive) {
    while (bytes.size() % kChunk != 0) fast(t, positive);
    return *this;
  }
  Bytes bytes;

 private:
  double sigma_;
};

constexpr uint64_t kOnes53 = (uint64_t{1} << 53) - 1;  // U = 1
constexpr uint64_t kHigh11 = ~kOnes53;                 // ignored bits of a word

std::shared_ptr<const Ring> ringOf(int64_t n, std::vector<uint64_t> moduli) {
  auto r = NewRing(n, moduli);
  EXPECT_TRUE(r.ok()) << r.error().Text();
  return std::make_shared<const Ring>(std::move(r).value());
}

std::vector<uint64_t> row(const Poly& p, std::size_t level, std::size_t count) {
  return {p.Coeffs[level].begin(), p.Coeffs[level].begin() + static_cast<std::ptrdiff_t>(count)};
}

uint64_t residue(int64_t v, uint64_t q) {
  return v >= 0 ? static_cast<uint64_t>(v) : q - static_cast<uint64_t>(-v);
}

TEST(GaussianSamplerTest, ZigguratTellingEntries) {
  const ZigguratTables& z = Ziggurat();
  EXPECT_EQ(z.kn[0], 0x76AD2212u);
  EXPECT_EQ(z.kn[1], 0u);
  EXPECT_EQ(z.kn[2], 0x600F1B53u);
  EXPECT_EQ(z.kn[127], 0x77D664E5u);
  // The design's decimals are the shortest that name each float, so the match is exact.
  EXPECT_EQ(z.wn[0], 1.7290405e-09f);
  EXPECT_EQ(z.wn[127], 1.6030948e-09f);
  EXPECT_EQ(z.fn[0], 1.0f);
  EXPECT_EQ(z.fn[1], 0.9635997f);
  EXPECT_EQ(z.fn[127], 0.0026696292f);
}

// Each case scripts the first coefficients; every later one is a fast slot of value 2, so a
// path that took too few or too many bytes shifts the expected sequence.
TEST(GaussianSamplerTest, DrawPathsAndTheBytesTheyConsume) {
  struct Case {
    const char* name;
    DiscreteGaussian X;
    Script script;
    std::vector<int64_t> want;
  };
  const DiscreteGaussian wide{10, 100};  // lets a tail deviate (> 3.44) within the bound
  const Case cases[] = {
      {"fast path, sign, and c = 0 for both signs",
       kSystem,
       Script(kSystem.Sigma)
           .fast(3.2, true)
           .fast(3.2, false)
           .fast(11.9, false)
           .fast(0.4, false)
           .slot(0x00000000)
           .slot(0x80000000),  // strip 0, j = 0: x = 0
       {3, -3, -12, 0, 0, 0}},
      {"strip 1 always takes the wedge",
       kSystem,
       Script(kSystem.Sigma)
           .strip1(true)
           .word(kOnes53)  // U = 1: s = fn[0] = 1, rejected
           .strip1(true)
           .word(kHigh11)  // U = 0: s = fn[1], accepted: 1
           .slot(0x00000001)
           .word(0)  // j = 1, a tiny x, still the wedge: 0
           .fast(5, false),
       {1, 0, -5}},
      {"strip 0 tail",
       wide,
       Script(wide.Sigma)
           .tail(true)
           .word(1)
           .word(kOnes53)  // x = 10.7, y = 0: again
           // U(w1) = 1/e: a = -1, x = 0.29, y = ln 2: 10 (r + 0.29047645) = 37.33 -> 37
           .word(static_cast<uint64_t>(std::exp(-1.0) * 9007199254740991.0))
           .word(uint64_t{1} << 52)
           .tail(false)
           .word(kOnes53 | kHigh11)
           .word(kOnes53)  // a = 0: deviate r -> 34
           .fast(5, false),
       {37, -34, -5}},
      {"beyond the bound, drawn again",
       kSystem,
       Script(kSystem.Sigma)
           .fast(12.4, true)
           .fast(4.1, true)    // 12.4 > 12.2164: the next slot serves
           .fast(12.1, false)  // within the bound: -12
           .tail(true)
           .word(kOnes53)
           .word(kOnes53)  // sigma r = 21.03 > bound, 24 bytes spent
           .fast(6, false),
       {4, -12, -6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script s = c.script;
    s.padChunk(2, true);
    auto prng = std::make_shared<ScriptPRNG>(s.bytes);
    const Poly p = NewGaussianSampler(prng, ringOf(16, {kQ}), c.X, false)->ReadNew();
    std::vector<uint64_t> want;
    for (int64_t v : c.want) want.push_back(residue(v, kQ));
    want.resize(16, 2);
    EXPECT_EQ(row(p, 0, 16), want);
    EXPECT_THAT(prng->requests, ElementsAre(kChunk));
  }
}

// One sample serves every level as its residue; the flag multiplies each by 2^64 mod q_j.
TEST(GaussianSamplerTest, LevelsAndMontgomeryForm) {
  Script s(kSystem.Sigma);
  s.fast(3.2, true).fast(3.2, false).fast(11.9, false).fast(0.4, false).fast(7, true);
  s.padChunk(2, false);
  const std::vector<int64_t> signedWant = {3,  -3, -12, 0,  7,  -2, -2, -2,
                                           -2, -2, -2,  -2, -2, -2, -2, -2};
  auto r = ringOf(16, {kQ, kQ1});
  const Poly plain =
      NewGaussianSampler(std::make_shared<ScriptPRNG>(s.bytes), r, kSystem, false)->ReadNew();
  const Poly mont =
      NewGaussianSampler(std::make_shared<ScriptPRNG>(s.bytes), r, kSystem, true)->ReadNew();
  for (std::size_t j = 0; j < 2; ++j) {
    const uint64_t q = j == 0 ? kQ : kQ1;
    for (std::size_t k = 0; k < 16; ++k) {
      const uint64_t v = residue(signedWant[k], q);
      EXPECT_EQ(plain.Coeffs[j][k], v) << "level " << j << ", k = " << k;
      EXPECT_EQ(mont.Coeffs[j][k], testutil::WideMForm(v, q)) << "level " << j << ", k = " << k;
    }
  }
}

// A Bound beyond a level's modulus: the samples are reduced there too, to their least residues.
TEST(GaussianSamplerTest, SamplesLargerThanAModulusAreReduced) {
  const DiscreteGaussian wide{1e5, 2e5};
  constexpr uint64_t kSmall = 12289;  // 1 mod 32
  Script s(wide.Sigma);
  s.fast(50000, true).fast(50000, false).fast(12289, false).fast(150, true);
  s.padChunk(24577, true);
  const std::vector<int64_t> signedWant = {50000, -50000, -12289, 150,   24577, 24577,
                                           24577, 24577,  24577,  24577, 24577, 24577,
                                           24577, 24577,  24577,  24577};
  const Poly p = NewGaussianSampler(std::make_shared<ScriptPRNG>(s.bytes), ringOf(16, {kQ, kSmall}),
                                    wide, false)
                     ->ReadNew();
  for (std::size_t j = 0; j < 2; ++j) {
    const auto q = static_cast<int64_t>(j == 0 ? kQ : kSmall);
    for (std::size_t k = 0; k < 16; ++k)
      EXPECT_EQ(p.Coeffs[j][k], static_cast<uint64_t>((signedWant[k] % q + q) % q))
          << "level " << j << ", k = " << k;
  }
}

// 256 fast draws end exactly at the end of the second chunk: no third read. A fill's leftovers
// are dropped: the next fill starts on a fresh chunk.
TEST(GaussianSamplerTest, ReadsWholeChunksAndStartsEachFillAfresh) {
  {
    Script s(kSystem.Sigma);
    for (int i = 0; i < 256; ++i) s.fast(1, true);
    s.fast(9, true).padChunk(9, true);
    auto prng = std::make_shared<ScriptPRNG>(s.bytes);
    const Poly p = NewGaussianSampler(prng, ringOf(256, {kQ}), kSystem, false)->ReadNew();
    EXPECT_THAT(prng->requests, ElementsAre(kChunk, kChunk));
    EXPECT_TRUE(
        std::all_of(p.Coeffs[0].begin(), p.Coeffs[0].end(), [](uint64_t c) { return c == 1; }));
  }
  {
    Script s(kSystem.Sigma);
    for (int i = 0; i < 16; ++i) s.fast(1, true);
    s.padChunk(3, true).fast(4, false).padChunk(4, false);
    auto prng = std::make_shared<ScriptPRNG>(s.bytes);
    auto sampler = NewGaussianSampler(prng, ringOf(16, {kQ}), kSystem, false);
    sampler->ReadNew();
    const Poly b = sampler->ReadNew();
    EXPECT_EQ(row(b, 0, 16), std::vector<uint64_t>(16, kQ - 4));
    EXPECT_THAT(prng->requests, ElementsAre(kChunk, kChunk));
  }
}

TEST(GaussianSamplerTest, RealStreamStaysWithinTheBound) {
  const Bytes key(32, 0x5C);
  auto sampler =
      NewGaussianSampler(sampling::NewKeyedPRNG(key).value(), ringOf(256, {kQ}), kSystem, false);
  std::set<int64_t> seen;
  for (int i = 0; i < 64; ++i) {
    const Poly p = sampler->ReadNew();
    for (uint64_t c : p.Coeffs[0]) {
      ASSERT_TRUE(c <= 12 || (c >= kQ - 12 && c < kQ)) << c;
      seen.insert(c <= 12 ? static_cast<int64_t>(c) : -static_cast<int64_t>(kQ - c));
    }
  }
  EXPECT_EQ(seen.size(), 25u);  // every value of -12..12 occurs in 16384 samples
}

// As docs/implementers-guide.md §6.3 gives it (recomputed in Python by tools/reproduce.py),
// feldvec (t, n) = (2, 3): party 0 draws c_0[0..6] then c_1[0..6] from one sampler.
TEST(GaussianSamplerTest, FeldmanParty0SecretPolynomials) {
  const Bytes seed =
      testutil::FromHex("c2d129e9d595708f423ef016921fbea0296e72281ceec4712d48b8c1cb00ab64");
  auto counting = std::make_shared<RecordingPRNG>(sampling::NewKeyedPRNG(seed).value());
  auto sampler = NewGaussianSampler(counting, ringOf(256, {kQ}), kSystem, false);
  const auto signedHead = [](const Poly& p) {
    std::vector<int64_t> out;
    for (std::size_t k = 0; k < 32; ++k) {
      const uint64_t c = p.Coeffs[0][k];
      out.push_back(c <= kQ / 2 ? static_cast<int64_t>(c) : -static_cast<int64_t>(kQ - c));
    }
    return out;
  };
  std::vector<Poly> polys;
  for (int i = 0; i < 14; ++i) {
    const uint64_t before = counting->bytes;
    polys.push_back(sampler->ReadNew());
    EXPECT_EQ(counting->bytes - before, 3072u) << "polynomial " << i;
  }
  EXPECT_THAT(signedHead(polys[0]),
              ElementsAre(-9, 1, 5, 4, 1, 9, 0, 5, -4, 1, -5, 2, 8, 5, 7, -2, -6, 1, 2, -9, 0, -1,
                          1, -4, 4, 3, 0, -2, 3, -9, 10, -4));
  EXPECT_THAT(signedHead(polys[7]),
              ElementsAre(-11, 9, -3, 8, 3, -2, 2, -10, -5, -2, -1, 2, 1, -2, 1, 1, 7, -2, 6, -5, 0,
                          -1, 0, 3, 2, 2, 10, 0, 5, -3, 5, 8));
}

}  // namespace
}  // namespace dkgvec::ring
