#pragma once

// Rounded samples of a centred normal distribution of standard deviation Sigma, truncated to
// magnitude Bound, each written modulo every modulus. Standard normal deviates come from a
// 128-strip ziggurat (Marsaglia and Tsang, r = 3.442619855899) over the byte stream.

#include <array>
#include <cstdint>
#include <string>

#include "ringlib/ring/sampler.h"

namespace dkgvec::ring {

struct DiscreteGaussian {
  double Sigma = 0;
  double Bound = 0;

  // {"Type":"DiscreteGaussian","Sigma":...,"Bound":...}, each number in the shortest decimal
  // form that reads back to it (3.2, 1e-7, 1e21); a zero member is left out. JSON has no
  // text for NaN or an infinity: those give an error.
  errors::Result<std::string> MarshalJSON() const;
};

struct ZigguratTables {
  std::array<uint32_t, 128> kn;
  std::array<float, 128> wn;
  std::array<float, 128> fn;
  // fn as computed, before its rounding to single: what the sampler never reads, kept for the
  // known-answer vectors that tell a table left in double apart.
  std::array<double, 128> fnDouble;
};
// Built once, in double precision, read-only afterwards.
const ZigguratTables& Ziggurat();

class GaussianSampler final : public Sampler {
 public:
  GaussianSampler(std::shared_ptr<sampling::PRNG> prng, std::shared_ptr<const Ring> baseRing,
                  DiscreteGaussian X, bool montgomery)
      : base_(std::make_shared<baseSampler>(baseSampler{std::move(prng), std::move(baseRing)})),
        xe_(X),
        montgomery_(montgomery) {}

  std::shared_ptr<Sampler> AtLevel(int64_t level) const override;
  void Read(Poly& pol) override;
  void ReadAndAdd(Poly& pol) override;
  Poly ReadNew() override;
  // Counts into stats (not owned) from now on; nullptr stops counting.
  void SetStats(SamplerStats* stats) { base_->stats = stats; }

 private:
  // Signed samples, one per coefficient, written by store(k, sign, magnitude) or, on the
  // large-deviation path, by storeBig(k, signedValue).
  template <class Store, class StoreBig>
  void fill(Poly& pol, Store store, StoreBig storeBig);

  std::shared_ptr<baseSampler> base_;
  DiscreteGaussian xe_;
  bool montgomery_;
};

std::shared_ptr<GaussianSampler> NewGaussianSampler(std::shared_ptr<sampling::PRNG> prng,
                                                    std::shared_ptr<const Ring> baseRing,
                                                    DiscreteGaussian X, bool montgomery);

}  // namespace dkgvec::ring
