/*
 * Finds inputs that drive the samplers into rare cases or tell a sampler variant from the real
 * one. Most functions try counter keys upward from 0 and judge the first polynomial or its first
 * coefficient, so the same bound and limit give the same ascending result. FindWedgeFlip instead
 * builds two stream slots directly, aiming at the wedge test's threshold and confirming each
 * candidate with a full walk. The lists of variants and searches at the end steer these scans and
 * the walk's tests.
 */
#include "known_answer/components/searches.h"

#include <algorithm>
#include <cmath>

#include "known_answer/components/component_common.h"
#include "known_answer/components/fixed_stream.h"
#include "protocols/dkg/params.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/ring/sampler_uniform.h"

namespace dkgvec::components {

UniformFirstFill FirstUniformFill(uint64_t counter) {
  static const std::shared_ptr<const ring::Ring> R = ProgramRing();
  ring::SamplerStats stats;
  ring::UniformSampler u(sampling::NewKeyedPRNG(CounterKey(counter)).value(), R);
  // Attached before the read, since the counts are gathered while the polynomial is drawn.
  u.SetStats(&stats);
  u.ReadNew();
  UniformFirstFill f;
  f.rejected = stats.uniformRejections;
  // Each of the N coefficients took one accepted candidate, and the rejected ones come on top: 260
  // rejections make 516 candidates.
  f.candidates = static_cast<uint64_t>(R->N()) + stats.uniformRejections;
  f.chunks = stats.chunks;
  return f;
}

MostRejected SearchMostRejected(uint64_t bound) {
  MostRejected best;
  for (uint64_t c = 0; c < bound; ++c) {
    const UniformFirstFill f = FirstUniformFill(c);
    // The strict comparison keeps the lowest counter among equals; counter 0 is taken whatever its
    // count.
    if (c == 0 || f.rejected > best.rejected) best = {c, f.rejected};
  }
  return best;
}

std::vector<uint64_t> ChunkEndMatches(uint64_t bound, std::size_t limit) {
  std::vector<uint64_t> out;
  for (uint64_t c = 0; c < bound && out.size() < limit; ++c)
    if (FirstUniformFill(c).endsAtChunkEnd()) out.push_back(c);
  return out;
}

// Keys on which reading the slots in the other byte order takes exactly as many candidates as the
// sampler, so that the count alone would not show the mistake.
std::vector<uint64_t> ByteOrderSameCountMatches(uint64_t bound, std::size_t limit) {
  // Q is just above 2^48 and so has 49 bits; about half of the masked words fall below it.
  constexpr uint64_t kMask = (uint64_t{1} << 49) - 1;
  std::vector<uint64_t> out;
  for (uint64_t c = 0; c < bound && out.size() < limit; ++c) {
    const UniformFirstFill right = FirstUniformFill(c);
    // The little-endian reading of the same slots, up to the same number of chunks and one more.
    const Bytes stream = StreamBytes(CounterKey(c), (right.chunks + 1) * 1024);
    uint64_t kept = 0, candidates = 0;
    // The step also counts the candidate that completes the 256. A reading still short when the
    // bytes run out has taken more candidates than the sampler, so it is no match.
    for (std::size_t at = 0; at + 8 <= stream.size() && kept < 256; at += 8, ++candidates) {
      uint64_t w = 0;
      // Byte 7 goes in first and ends up most significant: 01 followed by seven zero bytes reads
      // as 1.
      for (int b = 7; b >= 0; --b) w = (w << 8) | stream[at + static_cast<std::size_t>(b)];
      if ((w & kMask) < dkg::kQ) ++kept;
    }
    if (kept == 256 && candidates == right.candidates) out.push_back(c);
  }
  return out;
}

std::vector<uint64_t> VariantWalkMatches(Variant v, uint64_t bound, std::size_t limit) {
  std::vector<uint64_t> out;
  for (uint64_t c = 0; c < bound && out.size() < limit; ++c) {
    const Bytes key = CounterKey(c);
    if (WalksDiffer(FirstCoefficient(key), FirstCoefficient(key, v))) out.push_back(c);
  }
  return out;
}

namespace {

// Whether a wedge variant decides one of the walks' wedge tests otherwise. It changes nothing
// else, so without such a test its draws are the sampler's.
bool wedgeDecisionFlips(const std::vector<CoefficientWalk>& walks, Variant v) {
  // Repeats each recorded wedge test from its stored strip, deviate and word, and takes the
  // sampler's own decision from the path, so no second walk of the stream is needed.
  for (const CoefficientWalk& w : walks)
    for (const Attempt& a : w.attempts)
      if ((a.path == Path::WedgeAccepted || a.path == Path::WedgeRejected) &&
          Wedge(a.strip, a.x, a.w, v).accepted != (a.path == Path::WedgeAccepted))
        return true;
  return false;
}

}  // namespace

// One entry per key, for the first coefficient whose value differs. After a changed decision the
// two walks may read different slots, so later differences say little about the variant.
std::vector<ValuesDifference> VariantValueMatches(Variant v, uint64_t bound, std::size_t limit) {
  const std::span<const Variant> wedge = WedgeFlipVariants();
  const bool decisionsOnly = std::find(wedge.begin(), wedge.end(), v) != wedge.end();
  std::vector<ValuesDifference> out;
  for (uint64_t c = 0; c < bound && out.size() < limit; ++c) {
    const Bytes key = CounterKey(c);
    const std::vector<CoefficientWalk> right = FirstPolynomial(key);
    // Spares the second walk of the polynomial. A flipped decision can still end in equal values,
    // so the values are compared all the same.
    if (decisionsOnly && !wedgeDecisionFlips(right, v)) continue;
    const std::vector<CoefficientWalk> other = FirstPolynomial(key, v);
    for (std::size_t k = 0; k < right.size(); ++k)
      if (right[k].value != other[k].value) {
        out.push_back({c, static_cast<int>(k), right[k].value, other[k].value});
        break;
      }
  }
  return out;
}

// The walk's test runs through this list and takes every variant but TailUnfused to act in the
// wedge; an entry acting elsewhere needs that test extended.
const std::vector<VariantSearches>& VariantSearchList() {
  static const std::vector<VariantSearches> list = {
      {Variant::WedgeDouble, uint64_t{1} << 13, uint64_t{1} << 8},
      {Variant::WedgeUnfused, uint64_t{1} << 13, 0},
      {Variant::ExponentDouble, 0, uint64_t{1} << 8},
      {Variant::TailUnfused, uint64_t{1} << 13, 0},
      {Variant::TableDouble, uint64_t{1} << 13, 0, true},
  };
  return list;
}

// Two 8-byte slots, both little-endian: u in the first four bytes with four zero bytes after it,
// then w. For u = 0x01020304 the stream starts 04 03 02 01.
std::vector<uint8_t> WedgeSlotBytes(const WedgeSlots& s) {
  Bytes b(16, 0);
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<uint8_t>(s.u >> (8 * i));
  for (int i = 0; i < 8; ++i)
    b[static_cast<std::size_t>(8 + i)] = static_cast<uint8_t>(s.w >> (8 * i));
  return b;
}

namespace {

CoefficientWalk walkOf(const WedgeSlots& s, Variant v) {
  SlotReader r(std::make_shared<FixedStream>(WedgeSlotBytes(s)));
  return WalkCoefficient(r, v);
}

// The 53-bit word whose fraction U(w) is nearest to f in [0, 1].
uint64_t wordNear(double f) {
  // The clamp matters because thresholds worked out by the caller can fall outside [0, 1]. Halves
  // round up: f = 0.5 gives 2^52.
  constexpr double kTop = 9007199254740991.0;  // 2^53 - 1
  return static_cast<uint64_t>(std::llround(std::clamp(f, 0.0, 1.0) * kTop));
}

}  // namespace

// Returns the first slot pair, by strip and then by j, whose first attempt takes another path
// under v, or nothing if no candidate does. Strip 0 is left out, as it leads to the tail and has
// no fn[i - 1].
std::optional<WedgeSlots> FindWedgeFlip(Variant v) {
  const ring::ZigguratTables& z = ring::Ziggurat();
  for (uint32_t i = 2; i < 128; ++i) {
    // The smallest j from kn[i] up whose low seven bits are i, since smaller values take the fast
    // path. With kn[i] = 1000 and i = 5 this gives 901, too small, then 1029. Steps of 128 keep
    // the strip.
    uint32_t j = z.kn[i] - (z.kn[i] & 0x7F) + i;
    if (j < z.kn[i]) j += 128;
    for (int n = 0; n < 64; ++n, j += 128) {
      const double x = static_cast<double>(j) * static_cast<double>(z.wn[i]);
      const double e = std::exp((-0.5 * x) * x);
      // The test passes while lo + span * U is below e, so the decision turns at U = (e - lo) /
      // span.
      const double lo = z.fn[i], span = static_cast<double>(z.fn[i - 1]) - lo;
      std::vector<uint64_t> words;
      // The threshold as single precision sees it, with e rounded first. The loops below try the
      // nine floats from four below it to four above.
      float near = static_cast<float>((static_cast<double>(static_cast<float>(e)) - lo) / span);
      for (int k = 0; k < 4; ++k) near = std::nextafter(near, -2.0f);
      for (int k = 0; k < 9; ++k, near = std::nextafter(near, 2.0f))
        words.push_back(wordNear(near));
      // The threshold in double, tried with eight words on either side, for variants that part
      // from the sampler by less than a float step.
      const uint64_t mid = wordNear((e - lo) / span);
      for (int d = -8; d <= 8; ++d) words.push_back(mid + static_cast<uint64_t>(d));
      for (const uint64_t w : words) {
        // The mask keeps the word to 53 bits, also where mid + d wrapped below zero: mid = 3 with
        // d = -8 becomes 2^53 - 5.
        const WedgeSlots s{j, w & ((uint64_t{1} << 53) - 1)};
        if (walkOf(s, Variant::None).attempts[0].path != walkOf(s, v).attempts[0].path) return s;
      }
    }
  }
  return std::nullopt;
}

std::span<const Variant> WedgeFlipVariants() {
  // Must hold just the variants that alter nothing but the wedge decision: VariantValueMatches
  // skips keys without a flip for these, and would miss matches of a tail or final-step variant.
  static constexpr Variant kWedge[] = {Variant::WedgeDouble, Variant::WedgeUnfused,
                                       Variant::ExponentDouble, Variant::TableDouble};
  return kWedge;
}

const std::vector<GaussianSearch>& GaussianSearches() {
  constexpr uint64_t kCheck = uint64_t{1} << 11;
  // The tail search must stay first, as the walk's test takes it by index. Each bound has to be
  // large enough to hold at least one match, which that test also requires.
  static const std::vector<GaussianSearch> searches = {
      {"tail", "the first attempt goes to the tail (strip 0, j at least kn[0])",
       [](const CoefficientWalk& w) { return w.attempts[0].path == Path::Tail; }, kCheck},
      {"tail_repeated",
       "the first attempt goes to the tail and the tail's test fails at least once (x*x above y+y)",
       [](const CoefficientWalk& w) {
         // Each pass of the tail's loop leaves one entry, so two entries mean the first pass
         // failed.
         return w.attempts[0].path == Path::Tail && w.attempts[0].tail.size() >= 2;
       },
       kCheck << 2},
      {"wedge_accepted", "the first attempt takes the wedge test and passes it (s below e)",
       [](const CoefficientWalk& w) { return w.attempts[0].path == Path::WedgeAccepted; }, kCheck},
      {"wedge_rejected", "the first attempt takes the wedge test and fails it (s at least e)",
       [](const CoefficientWalk& w) { return w.attempts[0].path == Path::WedgeRejected; }, kCheck},
      {"strip_1", "the first attempt is in strip 1, where kn[1] = 0 sends every draw to the wedge",
       [](const CoefficientWalk& w) { return w.attempts[0].strip == 1; }, kCheck},
      {"bound_rejected",
       "the first attempt's deviate is accepted by the ziggurat without the tail but lies beyond "
       "the bound (x*sigma above the bound)",
       [](const CoefficientWalk& w) {
         // The tail is excluded because its deviates, at least 3.44, all lie beyond the bound of 2
         // and would match for that reason alone.
         return w.attempts[0].path != Path::Tail && w.attempts[0].beyondBound;
       },
       kCheck >> 2},
      {"zero_with_sign_0",
       "the first attempt takes the fast path and gives c = 0 with sign bit 0: the coefficient is "
       "0, not Q",
       [](const CoefficientWalk& w) {
         // A single attempt means the deviate was kept, not drawn again for lying beyond the
         // bound.
         return w.attempts.size() == 1 && w.attempts[0].path == Path::Fast && w.c == 0 &&
                w.sign == 0;
       },
       kCheck >> 2},
  };
  return searches;
}

std::vector<uint64_t> GaussianMatches(const GaussianSearch& s, uint64_t bound, std::size_t limit) {
  std::vector<uint64_t> out;
  for (uint64_t c = 0; c < bound && out.size() < limit; ++c)
    if (s.matches(FirstCoefficient(CounterKey(c)))) out.push_back(c);
  return out;
}

}  // namespace dkgvec::components
