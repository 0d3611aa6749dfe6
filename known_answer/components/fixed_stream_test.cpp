// The fixed byte source, and the library's samplers fed through it the inputs that no key's
// stream reaches: the values the sampler's definition names (a candidate equal to Q is dropped,
// the bytes 00 .. 01 02 are 258, a deviate of magnitude 0 is the word 0 for either sign).

#include "known_answer/components/fixed_stream.h"

#include <gtest/gtest.h>

#include "known_answer/components/component_common.h"
#include "protocols/dkg/params.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/ring/sampler_uniform.h"

namespace dkgvec::components {
namespace {

TEST(FixedStream, GivesItsBytesThenZerosWhateverTheReads) {
  FixedStream s(Bytes{1, 2, 3, 4, 5});
  Bytes a(2), b(5), c(3);
  ASSERT_EQ(s.Read(a).n, 2);
  ASSERT_EQ(s.Read(b).n, 5);
  ASSERT_EQ(s.Read(c).n, 3);
  EXPECT_EQ(a, (Bytes{1, 2}));
  EXPECT_EQ(b, (Bytes{3, 4, 5, 0, 0}));
  EXPECT_EQ(c, (Bytes{0, 0, 0}));
}

// The first candidate of a fill as 8 bytes, then zero candidates (0, always kept).
std::pair<uint64_t, uint64_t> firstKeptAndRejections(const Bytes& candidate) {
  ring::SamplerStats stats;
  ring::UniformSampler u(std::make_shared<FixedStream>(candidate), ProgramRing());
  u.SetStats(&stats);
  return {u.ReadNew().At(0)[0], stats.uniformRejections};
}

TEST(FixedStream, FeedsTheUniformSamplersAcceptTest) {
  constexpr uint64_t kQ = dkg::kQ;
  const auto be = [](uint64_t w) {
    Bytes b(8);
    for (int i = 0; i < 8; ++i)
      b[static_cast<std::size_t>(i)] = static_cast<uint8_t>(w >> (56 - 8 * i));
    return b;
  };
  struct Case {
    const char* name;
    Bytes candidate;
    uint64_t kept;  // the first word kept: the candidate's value, or 0 after a rejection
    uint64_t rejections;
  };
  const Case cases[] = {
      {"Q - 1 kept", be(kQ - 1), kQ - 1, 0},
      {"Q dropped", be(kQ), 0, 1},
      {"Q + 1 dropped", be(kQ + 1), 0, 1},
      {"2^49 - 1 dropped", be((uint64_t{1} << 49) - 1), 0, 1},
      {"2^49 masked to 0", be(uint64_t{1} << 49), 0, 0},
      {"bits above 48 dropped", be(~((uint64_t{1} << 49) - 1) | 7), 7, 0},
      {"big-endian: 00 .. 01 02 is 258", Bytes{0, 0, 0, 0, 0, 0, 1, 2}, 258, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [kept, rejections] = firstKeptAndRejections(c.candidate);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(rejections, c.rejections);
  }
}

TEST(FixedStream, FeedsTheGaussianSamplersLastStep) {
  // u = j with strip j AND 0x7F = 127 and j small: the fast path, x = j * wn[127] near 0, c = 0.
  for (const uint32_t sign : {0u, 1u}) {
    const uint32_t u = 127 | sign << 31;
    Bytes slot(8, 0);
    for (int b = 0; b < 4; ++b)
      slot[static_cast<std::size_t>(b)] = static_cast<uint8_t>(u >> (8 * b));
    ring::GaussianSampler g(std::make_shared<FixedStream>(slot), ProgramRing(),
                            ring::DiscreteGaussian{dkg::kSigma, dkg::kBound}, false);
    EXPECT_EQ(g.ReadNew().At(0)[0], 0u) << "sign " << sign << ": zero is 0, never Q";
  }
}

}  // namespace
}  // namespace dkgvec::components
