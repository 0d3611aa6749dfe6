#pragma once

// The Gaussian sampler's draws, attempt by attempt: which path each attempt of a coefficient
// takes (fast, wedge accepted or rejected, tail), for the component vectors and the searches
// for keys whose first coefficient takes a rare path. The walk reads the stream as the sampler
// does (a fresh 1024-byte chunk per polynomial, refilled when used up) and is checked against
// the sampler itself: the same coefficients, the same counts, the same bytes.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ringlib/ring/sampler.h"
#include "ringlib/utils/sampling/keyed_prng.h"

namespace dkgvec::components {

// One polynomial's view of the stream: 8-byte slots from 1024-byte chunks.
class SlotReader {
 public:
  explicit SlotReader(std::shared_ptr<sampling::PRNG> prng);
  // The next slot, refilling the chunk first when all of it is used.
  const uint8_t* Next();
  uint64_t SlotsTaken() const { return slots_; }
  uint64_t Chunks() const { return chunks_; }

 private:
  std::shared_ptr<sampling::PRNG> prng_;
  uint8_t chunk_[1024];
  std::size_t ptr_ = 0;
  uint64_t slots_ = 0;
  uint64_t chunks_ = 0;
};

enum class Path { Fast, WedgeAccepted, WedgeRejected, Tail };

struct TailIteration {
  uint64_t w1 = 0, w2 = 0;
  double x = 0, y = 0;
  bool accepted = false;
};

struct Attempt {
  uint64_t slot = 0;  // index of the attempt's slot in the fill
  uint32_t u = 0, j = 0, strip = 0, sign = 0;
  double x = 0;  // j * wn[strip]; for the tail, the tail's deviate
  Path path = Path::Fast;
  // Wedge: the uniform word, U' and s, e as single-precision values.
  uint64_t w = 0;
  float uPrime = 0, s = 0, e = 0;
  std::vector<TailIteration> tail;
  bool beyondBound = false;  // a deviate x with x * sigma > bound, drawn again
};

struct CoefficientWalk {
  std::vector<Attempt> attempts;
  uint64_t c = 0;      // the magnitude: fma(sigma, x, 0.5) truncated
  uint32_t sign = 0;   // of the accepted deviate
  int64_t value = 0;   // the signed sample
  uint64_t slots = 0;  // slots this coefficient took
};

// A float detail of the sampler done another way, as an implementation that gets it wrong
// would do it; the variant searches find keys whose draws tell each apart from the sampler.
enum class Variant {
  None,            // the sampler as it is
  WedgeDouble,     // the wedge test in double: fma(fn[i-1] - fn[i], U, fn[i]) < exp(...)
  WedgeUnfused,    // s = fn[i] + (fn[i-1] - fn[i]) * U' in single, the product rounded first
  ExponentDouble,  // e left in double: s < exp((-0.5 x) x), not s < float(exp(...))
  TailUnfused,     // the tail's deviate r + (-a) * c with the product rounded first
  FinalUnfused,    // c from sigma * x rounded first, then + 0.5
  TableDouble,     // the strip table fn kept in double: s from fn's doubles, each sum rounded
                   // to single once
};
const char* VariantName(Variant v);
// What the variant does, in words.
const char* VariantText(Variant v);

// The wedge test of strip (1 .. 127) for deviate x and slot word w, under variant v: U' and
// s, e as single-precision values (s rounded to single under WedgeDouble), and the decision.
struct WedgeTest {
  float uPrime = 0, s = 0, e = 0;
  bool accepted = false;
};
WedgeTest Wedge(uint32_t strip, double x, uint64_t w, Variant v = Variant::None);

// Draws one coefficient with the programs' Sigma and Bound, under variant v.
CoefficientWalk WalkCoefficient(SlotReader& r, Variant v = Variant::None);

// c = fma(sigma, x, 0.5) truncated (sigma * x + 0.5 under FinalUnfused); x * sigma <= Bound is
// the bound test, the product rounded in both.
uint64_t FinalMagnitude(double x, Variant v = Variant::None);
bool WithinBound(double x);
// The word of coefficient (c, sign): c for sign 1, Q - c for sign 0 and c > 0, 0 for c = 0.
uint64_t CoefficientWord(uint64_t c, uint32_t sign);

// Whether two walks of the same slots differ in anything the files show of them.
bool WalksDiffer(const CoefficientWalk& a, const CoefficientWalk& b);

// The counts the sampler keeps, summed over the walks.
ring::SamplerStats StatsOf(std::span<const CoefficientWalk> walks, uint64_t chunks);

// The first coefficient's walk of the first polynomial of key's stream.
CoefficientWalk FirstCoefficient(std::span<const uint8_t> key, Variant v = Variant::None);

// The 256 walks of the first polynomial of key's stream.
std::vector<CoefficientWalk> FirstPolynomial(std::span<const uint8_t> key,
                                             Variant v = Variant::None);

const char* PathName(Path p);

}  // namespace dkgvec::components
