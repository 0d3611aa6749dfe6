#pragma once

// Ring parameter descriptions: a ring as a compact list of per-modulus records, written as JSON,
// and the ring rebuilt from such a list. The binary encoding of a ring is the same JSON text.
//
// A description is outside input. Reading one accepts exactly this shape: an array of 1 to 64
// objects; keys matched exactly (case included), unknown keys ignored, a missing or null key
// taken as zero (or as an empty Factors list); every number an unsigned decimal integer in the
// range of its field; nothing nested deeper than the numbers of a Factors list. The records are
// read from the parser's events, with no tree of the document: the text is at most
// kDescriptionMaxBytes, holds no NUL byte and nothing after the array; the 65th record, the
// 65th factor of a record, a 65th member of an object, a key that appears twice in an object
// and a fourth level of nesting stop the reading at once. Time is linear in the text, memory
// bounded by the records.
//
// Building a ring from records further requires LogN in [3, 23] (or LogN >= 64, which yields
// N = 0 and the table error for it), a power-of-two NthRoot multiple, at most 64 factors, and
// every factor and a non-zero PrimitiveRoot below Modulus. The tables of all records together
// may hold at most 2^24 words (the sum of their NthRoot, kDescriptionMaxTableWords): a
// description can make the reader allocate at most 128 MiB of tables. That covers every ring
// the constructors build within it, among them degree 2^17 at NthRoot = 2N over all 64 primes
// of Qi60 and Pi60, and degree 2^16 at NthRoot = 8N over 32 moduli; LogN 23 is the largest
// degree whose tables fit at all. Larger rings build but do not round-trip.
#include <cstdint>
#include <span>
#include <vector>

#include "ringlib/ring/ring.h"
#include "ringlib/ring/subring.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::ring {

// The cause of every malformed-description error raised here; texts continue after ": ".
inline const errors::Sentinel ErrInvalidRingDescription{"invalid ring description"};

inline constexpr int kDescriptionMinLogN = 3;
inline constexpr int kDescriptionMaxLogN = 23;  // 2N <= kMaxNthRoot
inline constexpr uint64_t kDescriptionMaxTableWords = kMaxNthRoot;
inline constexpr std::size_t kDescriptionMaxSubRings = 64;
inline constexpr std::size_t kDescriptionMaxFactors = 64;
// 64 records of 64 factors of 20 digits take some 90 KB; the rest is room for white space.
inline constexpr std::size_t kDescriptionMaxBytes = std::size_t{1} << 20;

struct subRingParametersLiteral {
  uint8_t Type = 0;     // 0 standard, 1 conjugate-invariant
  uint8_t LogN = 0;     // bit length of N - 1
  uint8_t NthRoot = 0;  // NthRoot / N, not the root order
  uint64_t Modulus = 0;
  std::vector<uint64_t> Factors;  // prime factors of Modulus - 1; empty when none are known
  uint64_t PrimitiveRoot = 0;     // 0 when none was generated

  bool operator==(const subRingParametersLiteral&) const = default;
};

// One record per sub-ring, in chain order, whatever the ring's level.
using ringParametersLiteral = std::vector<subRingParametersLiteral>;

// Compact JSON, keys in field order, no white space. MarshalBinary gives the same bytes.
errors::Result<std::vector<uint8_t>> MarshalJSON(const Ring& r);
errors::Result<std::vector<uint8_t>> MarshalBinary(const Ring& r);

// Replaces r with the ring that data describes; r stays unchanged on any error.
errors::Error UnmarshalJSON(Ring& r, std::span<const uint8_t> data);
errors::Error UnmarshalBinary(Ring& r, std::span<const uint8_t> data);

// The steps of the public operations above, for the library's own tests and fuzz targets.
namespace detail {

// An unsupported transformer kind aborts (SubRing::Type).
subRingParametersLiteral parametersLiteral(const SubRing& s);
ringParametersLiteral parametersLiteral(const Ring& r);

// Parses data into records (shape checks only, see above).
errors::Result<ringParametersLiteral> parseRingDescription(std::span<const uint8_t> data);

// On a table error the ring comes back with the sub-rings built so far, the failing one last,
// level MaxLevel() of those, no ModulusAtLevel and no pool, together with that error. Every
// other error (a record that gives no sub-ring, mismatched degrees or roots, an empty list,
// more than 64 records) returns no ring.
errors::Result<Ring> newRingFromParametersLiteral(const ringParametersLiteral& p);
// Table errors come back with the sub-ring; every other error without it.
errors::Result<SubRing> newSubRingFromParametersLiteral(const subRingParametersLiteral& p);

}  // namespace detail

}  // namespace dkgvec::ring
