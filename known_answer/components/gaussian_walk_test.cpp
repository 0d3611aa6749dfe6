// The walk of the component vectors against the library's Gaussian sampler: two readings of
// the same stream, written apart, must give the same coefficients, counts and bytes, on keys
// whose coefficient 0 takes every rare path and on keys chosen by nothing.

#include "known_answer/components/gaussian_walk.h"

#include <gtest/gtest.h>

#include "known_answer/components/component_common.h"
#include "known_answer/components/searches.h"
#include "protocols/dkg/params.h"
#include "ringlib/ring/sampler_gaussian.h"

namespace dkgvec::components {
namespace {

// Every coefficient of the first `polys` polynomials of key's stream, walked and sampled.
void expectWalkIsSampler(uint64_t counter, int polys) {
  const Bytes key = CounterKey(counter);
  const std::shared_ptr<const ring::Ring> R = ProgramRing();
  ring::GaussianSampler g(sampling::NewKeyedPRNG(key).value(), R,
                          ring::DiscreteGaussian{dkg::kSigma, dkg::kBound}, false);
  std::shared_ptr<sampling::KeyedPRNG> walked = sampling::NewKeyedPRNG(key).value();
  for (int i = 0; i < polys; ++i) {
    ring::SamplerStats stats;
    g.SetStats(&stats);
    const ring::Poly p = g.ReadNew();
    SlotReader r(walked);
    std::vector<CoefficientWalk> walks;
    for (int k = 0; k < 256; ++k) {
      walks.push_back(WalkCoefficient(r));
      const int64_t v = walks.back().value;
      ASSERT_EQ(p.At(0)[k], v >= 0 ? static_cast<uint64_t>(v) : dkg::kQ - static_cast<uint64_t>(-v))
          << "counter " << counter << " polynomial " << i << " coefficient " << k;
    }
    const ring::SamplerStats mine = StatsOf(walks, r.Chunks());
    EXPECT_EQ(mine.chunks, stats.chunks) << counter;
    EXPECT_EQ(mine.wedgeTests, stats.wedgeTests) << counter;
    EXPECT_EQ(mine.wedgeRejections, stats.wedgeRejections) << counter;
    EXPECT_EQ(mine.tailIterations, stats.tailIterations) << counter;
    EXPECT_EQ(mine.boundRejections, stats.boundRejections) << counter;
  }
}

TEST(GaussianWalk, IsTheSamplerOnTheKeysOfEveryRarePath) {
  for (const GaussianSearch& s : GaussianSearches()) {
    const std::vector<uint64_t> found = GaussianMatches(s, s.checkBound, 3);
    ASSERT_FALSE(found.empty()) << s.name;
    for (const uint64_t c : found) {
      EXPECT_TRUE(s.matches(FirstCoefficient(CounterKey(c)))) << s.name;
      expectWalkIsSampler(c, 2);
    }
  }
}

TEST(GaussianWalk, IsTheSamplerOnConsecutiveKeys) {
  for (uint64_t c = 0; c < 32; ++c) expectWalkIsSampler(c, 3);
}

// A tail deviate is at least r = 3.44 standard deviations, beyond the bound of 2: the first
// attempt of a tail key is always drawn again.
TEST(GaussianWalk, ATailIsAlwaysBeyondTheBound) {
  for (const uint64_t c : GaussianMatches(GaussianSearches()[0], uint64_t{1} << 14)) {
    const CoefficientWalk w = FirstCoefficient(CounterKey(c));
    ASSERT_EQ(w.attempts[0].path, Path::Tail);
    EXPECT_GE(w.attempts[0].x, 3.442619855899);
    EXPECT_TRUE(w.attempts[0].beyondBound) << c;
  }
}

}  // namespace
}  // namespace dkgvec::components
