#pragma once

// Coefficients uniform in [0, q_j): big-endian 8-byte candidates, masked to the bit length of
// q_j - 1, rejected when >= q_j. Each fill starts with a fresh 1024-byte read; what it leaves of
// its last chunk is dropped.

#include "ringlib/ring/sampler.h"

namespace dkgvec::ring {

class UniformSampler final : public Sampler {
 public:
  UniformSampler(std::shared_ptr<sampling::PRNG> prng, std::shared_ptr<const Ring> baseRing)
      : base_(std::make_shared<baseSampler>(baseSampler{std::move(prng), std::move(baseRing)})) {}

  std::shared_ptr<Sampler> AtLevel(int64_t level) const override;
  void Read(Poly& pol) override;
  void ReadAndAdd(Poly& pol) override;
  Poly ReadNew() override;
  // Counts into stats (not owned) from now on; nullptr stops counting.
  void SetStats(SamplerStats* stats) { base_->stats = stats; }

 private:
  template <class Store>
  void fill(Poly& pol, Store store);
  std::shared_ptr<baseSampler> base_;
};

std::shared_ptr<UniformSampler> NewUniformSampler(std::shared_ptr<sampling::PRNG> prng,
                                                  std::shared_ptr<const Ring> baseRing);

}  // namespace dkgvec::ring
