// UniformSampler: how it turns stream bytes into coefficients (byte order, mask, rejection),
// how it pulls the stream (1024-byte reads, a fresh chunk per fill, level order), and the
// Feldman public matrix's first element as known answers.

#include "ringlib/ring/sampler_uniform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "testing/modulus_q.h"
#include "testing/prngs.h"

namespace dkgvec::ring {
namespace {

using testutil::kQ;

using testutil::RecordingPRNG;
using testutil::ScriptPRNG;

using Bytes = std::vector<uint8_t>;
using testing::ElementsAre;

constexpr uint64_t kQ1 = 0x40002001;  // prime, 1 mod 512, 31 bits, mask 2^31 - 1
constexpr std::size_t kChunk = 1024;

// Candidates as the stream carries them: eight bytes each, most significant first.
class Script {
 public:
  Script& be(std::initializer_list<uint64_t> vs) {
    for (uint64_t v : vs)
      for (int i = 7; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Script& raw(std::initializer_list<uint8_t> bs) {
    bytes.insert(bytes.end(), bs);
    return *this;
  }
  // Fills the current chunk with the candidate v (accepted or not, as the test needs).
  Script& padChunk(uint64_t v) {
    while (bytes.size() % kChunk != 0) be({v});
    return *this;
  }
  Bytes bytes;
};

std::shared_ptr<const Ring> ringOf(int64_t n, std::vector<uint64_t> moduli) {
  auto r = NewRing(n, moduli);
  EXPECT_TRUE(r.ok()) << r.error().Text();
  return std::make_shared<const Ring>(std::move(r).value());
}

std::vector<uint64_t> row(const Poly& p, std::size_t level, std::size_t count) {
  return {p.Coeffs[level].begin(), p.Coeffs[level].begin() + static_cast<std::ptrdiff_t>(count)};
}

TEST(UniformSamplerTest, CandidatesAreBigEndianMaskedAndBelowQ) {
  Script s;
  s.raw({0, 0, 0, 0, 0, 0, 0x01, 0x02})  // 258
      .be({kQ})                          // rejected: equal to q
      .be({0, kQ - 1})                   // both ends of [0, q)
      .be({0xFFFE000000000005})          // bits above 49 dropped: 5
      .be({(uint64_t{1} << 49) - 1})     // all 49 bits: >= q, rejected
      .be({kQ | uint64_t{1} << 60})      // masked to q, rejected
      .be({10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21})
      .padChunk(0);
  auto prng = std::make_shared<ScriptPRNG>(s.bytes);
  Poly p = NewUniformSampler(prng, ringOf(16, {kQ}))->ReadNew();
  EXPECT_THAT(row(p, 0, 16),
              ElementsAre(258, 0, kQ - 1, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21));
}

// A fill's leftovers are dropped, so the second polynomial starts at byte 1024 although the
// first used only 128 bytes.
TEST(UniformSamplerTest, EachFillStartsOnAFreshChunk) {
  Script s;
  for (uint64_t v = 1; v <= 16; ++v) s.be({v});
  s.padChunk(500);
  for (uint64_t v = 1001; v <= 1016; ++v) s.be({v});
  s.padChunk(600);
  auto prng = std::make_shared<ScriptPRNG>(s.bytes);
  auto sampler = NewUniformSampler(prng, ringOf(16, {kQ}));
  Poly a = sampler->ReadNew();
  Poly b = sampler->ReadNew();
  EXPECT_THAT(row(a, 0, 16), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
  EXPECT_THAT(row(b, 0, 16), ElementsAre(1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010,
                                         1011, 1012, 1013, 1014, 1015, 1016));
  EXPECT_THAT(prng->requests, ElementsAre(kChunk, kChunk));
}

// The refill test comes before each candidate: 256 accepted candidates in 2048 bytes need no
// third read, and one rejection at the last slot of a chunk moves its coefficient to the next.
TEST(UniformSamplerTest, RefillsOnlyWhenACandidateIsNeeded) {
  struct Case {
    const char* name;
    std::size_t rejectedSlot;  // 256 = none
    std::vector<std::size_t> reads;
  };
  const Case cases[] = {
      {"no rejection", 256, {kChunk, kChunk}},
      {"rejection in the last slot of chunk 0", 127, {kChunk, kChunk, kChunk}},
  };
  for (const Case& c : cases) {
    Script s;
    for (uint64_t slot = 0; slot < 384; ++slot) s.be({slot == c.rejectedSlot ? kQ : 7 * slot});
    auto prng = std::make_shared<ScriptPRNG>(s.bytes);
    Poly p = NewUniformSampler(prng, ringOf(256, {kQ}))->ReadNew();
    EXPECT_EQ(prng->requests, c.reads) << c.name;
    for (uint64_t k = 0; k < 256; ++k)
      ASSERT_EQ(p.Coeffs[0][k], 7 * (k < c.rejectedSlot ? k : k + 1)) << c.name << ", k = " << k;
  }
}

// Level 0 takes its N coefficients first, then level 1 continues in the same chunk, each level
// with its own modulus and mask.
TEST(UniformSamplerTest, LevelsAreDrawnInOrderWithTheirOwnModulus) {
  Script s;
  s.be({kQ1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})  // level 0: q_1 < q_0 accepted
      .be({kQ1})                                                  // level 1: rejected
      .be({uint64_t{1} << 31 | 7, kQ1 - 1})                       // masked to 7; top value
      .be({102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115})
      .padChunk(0);
  auto prng = std::make_shared<ScriptPRNG>(s.bytes);
  Poly p = NewUniformSampler(prng, ringOf(16, {kQ, kQ1}))->ReadNew();
  EXPECT_THAT(row(p, 0, 16), ElementsAre(kQ1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  EXPECT_THAT(row(p, 1, 16), ElementsAre(7, kQ1 - 1, 102, 103, 104, 105, 106, 107, 108, 109, 110,
                                         111, 112, 113, 114, 115));
  EXPECT_THAT(prng->requests, ElementsAre(kChunk));
}

// As docs/implementers-guide.md §4 gives it (recomputed in Python by tools/reproduce.py):
// A = SamplePolyMatrix over KeyedPRNG(32 zero bytes), 8 x 7 polynomials of R drawn
// row by row; A[0][1] starts at stream byte 4096, A[7][6] at 252928, 258048 bytes in all.
TEST(UniformSamplerTest, FeldmanPublicMatrixFromTheZeroKey) {
  const Bytes key(32, 0);
  auto recording = std::make_shared<RecordingPRNG>(sampling::NewKeyedPRNG(key).value());
  auto r = ringOf(256, {kQ});
  auto sampler = NewUniformSampler(recording, r);

  Poly a00 = sampler->ReadNew();
  EXPECT_THAT(row(a00, 0, 16),
              ElementsAre(187704018258386, 203180153473021, 152286813848740, 198634132928134,
                          208112798589217, 88485446612307, 243642760158732, 44305776174859,
                          134039510765864, 104173396182061, 189016750694595, 126524972542754,
                          225097727278842, 47327184719636, 189657836070872, 147691847060905));
  EXPECT_EQ(recording->bytes, 4096u);

  r->NTT(a00, a00);
  EXPECT_THAT(row(a00, 0, 16),
              ElementsAre(240704132407161, 223306656863651, 268409250662521, 155094547912396,
                          26176259992900, 276984005844362, 7732527370012, 203934166805381,
                          5233576509348, 147043259261665, 74489035890710, 78140127821884,
                          67294254950903, 229929576041168, 117251344772938, 205725264064555));
  r->MForm(a00, a00);
  EXPECT_THAT(row(a00, 0, 16),
              ElementsAre(274205581274363, 145420557782506, 58725527583389, 27776938513293,
                          47527983277269, 65680540812513, 41421939364957, 213140000330907,
                          218838991978624, 136183978396368, 259333677983791, 15183806580191,
                          248844017304421, 105164450857807, 136875241350372, 213773921759715));

  for (int i = 1; i < 8 * 7 - 1; ++i) sampler->ReadNew();
  EXPECT_EQ(recording->bytes, 252928u);
  sampler->ReadNew();
  EXPECT_EQ(recording->bytes, 258048u);
  EXPECT_TRUE(std::all_of(recording->requests.begin(), recording->requests.end(),
                          [](std::size_t n) { return n == kChunk; }));
}

TEST(UniformSamplerTest, StopsOnAShortStreamOrAPolynomialOfTheWrongShape) {
  struct Case {
    const char* name;
    Bytes script;
    std::shared_ptr<const Ring> ring;
    Poly pol;
    const char* message;
  };
  const Bytes rejecting = Script().padChunk(kQ).bytes;  // one chunk, nothing accepted
  const Bytes plenty = Script().be({1}).padChunk(1).bytes;
  const Case cases[] = {
      {"end of stream", rejecting, ringOf(16, {kQ}), NewPoly(16, 0), "end of the output stream"},
      {"too few levels", plenty, ringOf(16, {kQ, kQ1}), NewPoly(16, 0), "index out of range"},
      {"row shorter than N", plenty, ringOf(16, {kQ}), NewPoly(8, 0), "index out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sampler = NewUniformSampler(std::make_shared<ScriptPRNG>(c.script), c.ring);
    ring::Poly pol = c.pol;  // shares the case's storage
    EXPECT_EXIT(sampler->Read(pol), testing::ExitedWithCode(2), c.message);
  }
}

}  // namespace
}  // namespace dkgvec::ring
