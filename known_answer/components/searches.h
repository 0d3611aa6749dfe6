#pragma once

// The searches for unlucky keys: among the keys of the counters c = 0 .. bound - 1
// (CounterKey), those whose first polynomial or first coefficient takes a rare path. Each is
// a plain scan in counter order, so the result depends on nothing but the bound.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "known_answer/components/gaussian_walk.h"

namespace dkgvec::components {

// The uniform sampler's first polynomial of a key: how many candidates it read and rejected,
// and whether its last candidate was the last 8 bytes of a chunk.
struct UniformFirstFill {
  uint64_t candidates = 0;
  uint64_t rejected = 0;
  uint64_t chunks = 0;
  bool endsAtChunkEnd() const { return candidates * 8 == chunks * 1024; }
};
UniformFirstFill FirstUniformFill(uint64_t counter);

struct MostRejected {
  uint64_t counter = 0;
  uint64_t rejected = 0;
};
// The counter below bound whose first polynomial rejects the most candidates; the smallest
// counter among equals.
MostRejected SearchMostRejected(uint64_t bound);

// A rare path of the first coefficient of the Gaussian sampler's first polynomial.
struct GaussianSearch {
  const char* name;
  const char* recipe;  // the predicate, in words
  bool (*matches)(const CoefficientWalk&);
  uint64_t checkBound;  // the smaller bound whose matches the file lists: a few of them
};
const std::vector<GaussianSearch>& GaussianSearches();

// Every counter below bound whose key satisfies the predicate, at most limit of them.
std::vector<uint64_t> GaussianMatches(const GaussianSearch& s, uint64_t bound,
                                      std::size_t limit = SIZE_MAX);
// Every counter below bound whose first uniform fill ends exactly at a chunk end.
std::vector<uint64_t> ChunkEndMatches(uint64_t bound, std::size_t limit = SIZE_MAX);

// Every counter below bound whose first uniform fill, its candidates read little-endian
// instead of big-endian, reads as many candidates (and so rejects as many and spends as many
// bytes) as the sampler: only the words tell that mistake apart.
std::vector<uint64_t> ByteOrderSameCountMatches(uint64_t bound, std::size_t limit = SIZE_MAX);

// Every counter below bound whose coefficient 0 walks differently under variant v (anything
// the files show of the walk: a bit of s or e, x, a path, a slot, c).
std::vector<uint64_t> VariantWalkMatches(Variant v, uint64_t bound, std::size_t limit = SIZE_MAX);

// A counter whose first polynomial's values differ under a variant, at its first differing
// coefficient.
struct ValuesDifference {
  uint64_t counter = 0;
  int coefficient = 0;
  int64_t value = 0, variantValue = 0;
};
// Every such counter below bound, at most limit of them.
std::vector<ValuesDifference> VariantValueMatches(Variant v, uint64_t bound,
                                                  std::size_t limit = SIZE_MAX);

// The variants each search is made for: the walk's, and the values' where a key below the
// search bound reaches them (the others are reached by the direct-input vectors, or cannot
// change a value at all).
struct VariantSearches {
  Variant variant;
  uint64_t walkCheckBound;   // the smaller bound whose walk matches the file lists
  uint64_t valueCheckBound;  // 0: no values search
  // Added after the file's direct-input tests, so its tests stand after them and every earlier
  // tc_id keeps its meaning.
  bool appended = false;
};
const std::vector<VariantSearches>& VariantSearchList();

// A wedge test fed directly, as two slots: the attempt's (u, with bytes 4 to 7 zero) and the
// wedge's word w.
struct WedgeSlots {
  uint32_t u = 0;
  uint64_t w = 0;
};
std::vector<uint8_t> WedgeSlotBytes(const WedgeSlots& s);
// The first slot pair of this scan whose wedge decision differs under variant v: strips
// i = 2 .. 127; in each, u = j for j = the smallest value at least kn[i] with j AND 0x7F = i,
// then j + 128, ... (64 of them); for each u, the words nearest to where s meets e: w =
// round(U' * (2^53 - 1)) for the 9 singles U' around (e - fn[i]) / (fn[i-1] - fn[i]) (e rounded
// to single), then round(U * (2^53 - 1)) + d, d = -8 .. 8, for U that value with e in double.
std::optional<WedgeSlots> FindWedgeFlip(Variant v);
// The variants of the wedge test, whose decision a slot pair can flip.
std::span<const Variant> WedgeFlipVariants();

}  // namespace dkgvec::components
