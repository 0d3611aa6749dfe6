/*
 * Turns a byte stream into polynomials whose coefficients are uniform below each level's modulus,
 * by rejection. Read and ReadAndAdd run the same loop, fill, and differ only in the store callback
 * they pass it, while ReadNew allocates a polynomial and calls Read. One buffer carries over from
 * level to level, so the values drawn depend on the order of levels and of calls on the PRNG.
 */
#include "ringlib/ring/sampler_uniform.h"

#include <array>
#include <bit>

#include "ringlib/ring/modular_reduction.h"
#include "ringlib/utils/buffer/words.h"

namespace dkgvec::ring {

namespace {
constexpr std::size_t kChunk = 1024;

inline uint64_t loadBE64(const uint8_t* p) {
  const uint64_t v = buffer::GetLE<uint64_t>(p);
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
  uint64_t r = 0;
  for (int i = 0; i < 8; ++i) r = (r << 8) | p[i];
  return r;
}
}  // namespace

std::shared_ptr<UniformSampler> NewUniformSampler(std::shared_ptr<sampling::PRNG> prng,
                                                  std::shared_ptr<const Ring> baseRing) {
  return std::make_shared<UniformSampler>(std::move(prng), std::move(baseRing));
}

// The new sampler draws from the same PRNG, so a read through either one advances the stream for
// both.
std::shared_ptr<Sampler> UniformSampler::AtLevel(int64_t level) const {
  return std::make_shared<UniformSampler>(base_->prng, base_->ringAtLevel(level));
}

template <class Store>
void UniformSampler::fill(Poly& pol, Store store) {
  const Ring& r = *base_->baseRing;
  base_->checkShape(pol);
  const int64_t level = r.Level();
  const auto n = static_cast<std::size_t>(r.N());
  std::array<uint8_t, kChunk> buf;
  SamplerStats* stats = base_->stats;
  base_->readFull(buf);
  if (stats) ++stats->chunks;
  std::size_t ptr = 0;
  for (int64_t j = 0; j <= level; ++j) {
    const SubRing& s = r.SubRings[j];
    const uint64_t q = s.Modulus, mask = s.Mask;
    uint64_t* row = pol.Coeffs[j].data();
    // Every candidate is stored at k and k moves on only when it is accepted, so the random
    // rejections cost no mispredicted branch; a rejected candidate's bytes are spent.
    std::size_t k = 0;
    while (k < n) {
      if (ptr == kChunk) {
        base_->readFull(buf);
        ptr = 0;
        if (stats) ++stats->chunks, ++stats->refills;
      }
      // The masked range is less than twice q, so a candidate passes with probability above one
      // half.
      const uint64_t v = loadBE64(buf.data() + ptr) & mask;
      ptr += 8;
      const bool accept = v < q;
      store(row[k], v, s, accept);
      k += accept;
      if (stats) stats->uniformRejections += !accept;
    }
  }
}

// A rejected value is written too, but the next candidate for that slot overwrites it.
void UniformSampler::Read(Poly& pol) {
  fill(pol, [](uint64_t& dst, uint64_t v, const SubRing&, bool) { dst = v; });
}

// A sum cannot be overwritten like that, so a rejected candidate must leave dst as it was.
void UniformSampler::ReadAndAdd(Poly& pol) {
  fill(pol, [](uint64_t& dst, uint64_t v, const SubRing& s, bool accept) {
    if (accept) dst = CRed(BRedAdd(dst, s.Modulus, s.BRedConstant) + v, s.Modulus);
  });
}

Poly UniformSampler::ReadNew() {
  Poly p = base_->baseRing->NewPoly();
  Read(p);
  return p;
}

}  // namespace dkgvec::ring
