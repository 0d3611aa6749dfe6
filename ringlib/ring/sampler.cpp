/*
 * Groundwork for the samplers: derives rings at other levels, reads stream bytes, and checks a
 * polynomial's shape before rows are written through raw pointers.
 */
#include "ringlib/ring/sampler.h"

namespace dkgvec::ring {

std::shared_ptr<const Ring> baseSampler::ringAtLevel(int64_t level) const {
  // Setting the level on a copy leaves baseRing's own level unchanged for its other holders.
  auto r = std::make_shared<Ring>(*baseRing);
  r->setLevel(level);
  return r;
}

void baseSampler::readFull(std::span<uint8_t> p) const {
  // A short read panics even without an error.
  buffer::IOResult r = prng->Read(p);
  if (r.err) errors::Panic(r.err.Text());
  if (r.n != static_cast<int64_t>(p.size())) errors::Panic(sampling::ErrEndOfStream.text);
}

void baseSampler::checkShape(const Poly& pol) const {
  const int64_t level = baseRing->Level();
  const int64_t n = baseRing->N();
  // Levels count from 0, so level 2 needs three rows; extra rows pass.
  if (static_cast<int64_t>(baseRing->SubRings.size()) < level + 1 ||
      static_cast<int64_t>(pol.Coeffs.size()) < level + 1)
    errors::Panic("sampler: index out of range: polynomial has fewer levels than the base ring");
  for (int64_t j = 0; j <= level; ++j)
    if (static_cast<int64_t>(pol.Coeffs[j].size()) < n)
      errors::Panic("sampler: index out of range: polynomial row shorter than the ring degree");
}

}  // namespace dkgvec::ring
