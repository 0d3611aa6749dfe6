#pragma once

// Samplers turn a PRNG's byte stream into polynomials of a base ring.

#include <memory>

#include "ringlib/ring/poly.h"
#include "ringlib/ring/ring.h"
#include "ringlib/utils/sampling/keyed_prng.h"

namespace ring {

class Sampler {
 public:
  virtual ~Sampler() = default;
  // A sampler over the same generator whose base ring is at the given level.
  virtual std::shared_ptr<Sampler> AtLevel(int64_t level) const = 0;
  // Overwrites every coefficient of levels 0..level of pol with fresh samples.
  virtual void Read(const Poly& pol) = 0;
  // Adds fresh samples to pol, modulo each level's modulus.
  virtual void ReadAndAdd(const Poly& pol) = 0;
  // A new polynomial of the base ring's shape, filled by Read.
  virtual Poly ReadNew() = 0;
};

struct baseSampler {
  std::shared_ptr<sampling::PRNG> prng;
  std::shared_ptr<const Ring> baseRing;

  // baseRing at another level, sharing its sub-rings.
  std::shared_ptr<const Ring> ringAtLevel(int64_t level) const;
  // Fills p completely from the generator; the end of the stream stops the program.
  void readFull(std::span<uint8_t> p) const;
  // The base ring's rows 0..level must exist in pol with at least N words each.
  void checkShape(const Poly& pol) const;
};

}  // namespace ring
