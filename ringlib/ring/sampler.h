#pragma once

// Samplers turn a PRNG's byte stream into polynomials of a base ring.

#include <memory>

#include "ringlib/ring/poly.h"
#include "ringlib/ring/ring.h"
#include "ringlib/utils/sampling/keyed_prng.h"

namespace dkgvec::ring {

class Sampler {
 public:
  virtual ~Sampler() = default;
  // A sampler over the same generator whose base ring is at the given level.
  virtual std::shared_ptr<Sampler> AtLevel(int64_t level) const = 0;
  // Overwrites every coefficient of levels 0..level of pol with fresh samples.
  virtual void Read(Poly& pol) = 0;
  // Adds fresh samples to pol, modulo each level's modulus.
  virtual void ReadAndAdd(Poly& pol) = 0;
  // A new polynomial of the base ring's shape, filled by Read.
  virtual Poly ReadNew() = 0;
};

// How often a sampler's rare paths ran; counted only when a caller attaches a record.
struct SamplerStats {
  uint64_t chunks = 0;             // 1024-byte reads, the first of each fill included
  uint64_t refills = 0;            // reads after a fill's first
  uint64_t uniformRejections = 0;  // candidates >= q
  uint64_t wedgeTests = 0;
  uint64_t wedgeRejections = 0;
  uint64_t tailIterations = 0;
  uint64_t boundRejections = 0;  // deviates beyond the bound, drawn again
};

struct baseSampler {
  std::shared_ptr<sampling::PRNG> prng;
  std::shared_ptr<const Ring> baseRing;
  SamplerStats* stats = nullptr;

  // baseRing at another level, sharing its sub-rings.
  std::shared_ptr<const Ring> ringAtLevel(int64_t level) const;
  // Fills p completely from the generator; the end of the stream stops the program.
  void readFull(std::span<uint8_t> p) const;
  // The base ring's rows 0..level must exist in pol with at least N words each.
  void checkShape(const Poly& pol) const;
};

}  // namespace dkgvec::ring
