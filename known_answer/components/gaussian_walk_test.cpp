// The walk of the component vectors against the library's Gaussian sampler: two readings of
// the same stream, written apart, must give the same coefficients, counts and bytes, on keys
// whose coefficient 0 takes every rare path and on keys chosen by nothing.

#include "known_answer/components/gaussian_walk.h"

#include <gtest/gtest.h>

#include <cmath>

#include "known_answer/components/component_common.h"
#include "known_answer/components/gaussian_vectors.h"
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

// The last step at its edges, with values worked out in exact rational arithmetic: sigma * x + 0.5
// for x = 0.08185734887400932 is 1 - 5810715279201673 / 2^106 exactly, so one fma truncates to 0
// while the product rounded first (0.49999999999999994) plus 0.5 rounds to 1. The bound is 2 sigma
// exactly, so x = 2 is kept and the next double above it is not.
TEST(GaussianWalk, LastStepAtItsEdges) {
  EXPECT_EQ(FinalMagnitude(0.08185734887400932), 0u);
  EXPECT_EQ(FinalMagnitude(0.08185734887400932, Variant::FinalUnfused), 1u);
  EXPECT_TRUE(WithinBound(2.0));
  EXPECT_FALSE(WithinBound(std::nextafter(2.0, 3.0)));
  EXPECT_EQ(FinalMagnitude(2.0), 12u);
  struct Word {
    uint64_t c;
    uint32_t sign;
    uint64_t word;
  };
  for (const Word& w : {Word{0, 0, 0}, Word{0, 1, 0}, Word{1, 0, dkg::kQ - 1}, Word{1, 1, 1},
                        Word{12, 0, dkg::kQ - 12}, Word{12, 1, 12}})
    EXPECT_EQ(CoefficientWord(w.c, w.sign), w.word) << w.c << " " << w.sign;
}

// Each variant changes its own detail only: where a variant's walk first differs from the
// sampler's, that attempt takes the path the detail belongs to; and a tail's variant never
// changes a value, since every tail deviate lies beyond the bound.
TEST(GaussianWalk, VariantsDifferOnlyWhereTheirDetailIs) {
  const auto detailOf = [](Variant v, Path p) {
    if (v == Variant::TailUnfused) return p == Path::Tail;
    return p == Path::WedgeAccepted || p == Path::WedgeRejected;
  };
  for (const VariantSearches& s : VariantSearchList()) {
    SCOPED_TRACE(VariantName(s.variant));
    std::vector<uint64_t> counters;
    if (s.walkCheckBound != 0) counters = VariantWalkMatches(s.variant, kGaussianSearchBound, 3);
    for (uint64_t c = 0; c < 16; ++c) counters.push_back(c);
    int differing = 0;
    for (const uint64_t c : counters) {
      const Bytes key = CounterKey(c);
      const std::vector<CoefficientWalk> right = FirstPolynomial(key);
      const std::vector<CoefficientWalk> other = FirstPolynomial(key, s.variant);
      for (std::size_t k = 0; k < right.size(); ++k) {
        if (!WalksDiffer(right[k], other[k])) continue;
        ++differing;
        const std::vector<Attempt>& a = right[k].attempts;
        const std::vector<Attempt>& b = other[k].attempts;
        std::size_t i = 0;
        while (i < a.size() && i < b.size() && a[i].path == b[i].path && a[i].x == b[i].x &&
               a[i].s == b[i].s)
          ++i;
        ASSERT_LT(i, a.size()) << "counter " << c << " coefficient " << k;
        EXPECT_TRUE(detailOf(s.variant, a[i].path)) << "counter " << c << " coefficient " << k;
        if (s.variant == Variant::TailUnfused) {
          EXPECT_EQ(right[k].value, other[k].value);
        }
        break;  // after the first difference the two read other slots
      }
    }
    if (s.walkCheckBound != 0) {
      EXPECT_GT(differing, 0);
    }
  }
}

}  // namespace
}  // namespace dkgvec::components
