/*
 * Replays the Gaussian sampler one coefficient at a time and records each decision on the way.
 * SlotReader cuts a generator's chunks into 8-byte slots; WalkCoefficient takes slots from it,
 * follows the fast path, the wedge or the tail, and repeats until a deviate passes the bound test.
 * A Variant changes one floating-point detail and leaves the rest alone, and WalksDiffer tells
 * whether that shows. The reader carries the stream position, so the coefficients of a polynomial
 * must be walked in order with the same reader.
 */
#include "known_answer/components/gaussian_walk.h"

#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "protocols/dkg/params.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/utils/buffer/words.h"

namespace dkgvec::components {

SlotReader::SlotReader(std::shared_ptr<sampling::PRNG> prng) : prng_(std::move(prng)) {
  ptr_ = sizeof chunk_;  // the first Next reads the fill's first chunk
}

// The pointer leads into the reader's own chunk, which a later call may overwrite, so a slot must
// be decoded before the next one is taken. The end test is an equality, so the chunk size must be
// a multiple of 8.
const uint8_t* SlotReader::Next() {
  if (ptr_ == sizeof chunk_) {
    const buffer::IOResult r = prng_->Read(chunk_);
    if (r.err) throw std::runtime_error("the keyed stream ended");
    ptr_ = 0;
    ++chunks_;
  }
  const uint8_t* s = chunk_ + ptr_;
  ptr_ += 8;
  ++slots_;
  return s;
}

namespace {

// Uses the low 53 bits and ignores the top 11. Dividing by 2^53 - 1 makes both ends reachable: all
// 53 bits clear give 0 and all set give 1.
double fraction53(uint64_t w) {
  return static_cast<double>(w & ((uint64_t{1} << 53) - 1)) / 9007199254740991.0;
}

constexpr double kR = 3.442619855899;
// The reciprocal of kR is a constant of its own because multiplying by it can round differently
// from dividing by kR.
constexpr double kInvR = 0.29047645161474317;

// a + b rounded once to single. The double sum is rounded to odd (its last bit set when it is
// inexact), which keeps the exact sum's side of every single-precision midpoint: double has 29
// more bits than single, at least the 2 that this needs.
float singleOfSum(double a, double b) {
  double s = a + b;
  // This recovers exactly what the rounding of a + b lost. It relies on each operation being done
  // as written; reassociating them, as fast-math options permit, would cancel err to 0.
  const double bb = s - a;
  const double err = (a - (s - bb)) + (b - bb);
  uint64_t bits;
  std::memcpy(&bits, &s, 8);
  if (err != 0 && (bits & 1) == 0) s = std::nextafter(s, err > 0 ? INFINITY : -INFINITY);
  return static_cast<float>(s);
}

}  // namespace

// Tests whether a height drawn between fn[strip] (U = 0) and fn[strip - 1] (U = 1) lies below
// exp(-x*x/2). The strip must be at least 1, because fn[strip - 1] is read.
WedgeTest Wedge(uint32_t strip, double x, uint64_t w, Variant v) {
  const ring::ZigguratTables& z = ring::Ziggurat();
  const double u = fraction53(w);
  const float hi = z.fn[strip - 1], lo = z.fn[strip];
  const double e = std::exp((-0.5 * x) * x);
  WedgeTest t;
  t.uPrime = static_cast<float>(u);
  t.e = static_cast<float>(e);
  if (v == Variant::WedgeDouble) {
    // hi - lo is exact in double; s is shown rounded to single.
    const double s = std::fma(static_cast<double>(hi) - static_cast<double>(lo), u, lo);
    t.s = static_cast<float>(s);
    t.accepted = s < e;
  } else if (v == Variant::TableDouble) {
    const std::array<double, 128>& fn = ring::Ziggurat().fnDouble;
    const float diff = singleOfSum(fn[strip - 1], -fn[strip]);
    // A product of two singles is exact in double.
    t.s = singleOfSum(static_cast<double>(diff) * static_cast<double>(t.uPrime), fn[strip]);
    t.accepted = t.s < t.e;
  } else if (v == Variant::WedgeUnfused) {
    const float product = (hi - lo) * t.uPrime;
    t.s = lo + product;
    t.accepted = t.s < t.e;
  } else {
    t.s = std::fmaf(hi - lo, t.uPrime, lo);
    // Only the right-hand side changes under ExponentDouble, so s and e are recorded the same as
    // without a variant and just the decision can differ.
    t.accepted = v == Variant::ExponentDouble ? static_cast<double>(t.s) < e : t.s < t.e;
  }
  return t;
}

CoefficientWalk WalkCoefficient(SlotReader& r, Variant v) {
  const ring::ZigguratTables& z = ring::Ziggurat();
  CoefficientWalk walk;
  const uint64_t before = r.SlotsTaken();
  for (;;) {
    Attempt a;
    a.slot = r.SlotsTaken();
    a.u = buffer::GetLE<uint32_t>(r.Next());
    // Strip and j overlap: the low 7 bits of u serve both. For u = 0x8000007F, j and strip are
    // both 127 and the sign is 1.
    a.j = a.u & 0x7FFFFFFF;
    a.strip = a.u & 0x7F;
    a.sign = a.u >> 31;
    a.x = static_cast<double>(a.j) * static_cast<double>(z.wn[a.strip]);
    bool accepted = true;
    if (a.j >= z.kn[a.strip]) {
      if (a.strip == 0) {
        a.path = Path::Tail;
        for (;;) {
          TailIteration it;
          it.w1 = buffer::GetLE<uint64_t>(r.Next());
          it.w2 = buffer::GetLE<uint64_t>(r.Next());
          const double l = std::log(fraction53(it.w1));
          it.x = -(l * kInvR);
          it.y = -std::log(fraction53(it.w2));
          it.accepted = it.x * it.x <= it.y + it.y;
          a.tail.push_back(it);
          if (it.accepted) {
            // The deviate is kR plus a non-negative amount, so x * sigma is at least about 21.03,
            // above the bound of about 12.22. A tail attempt is therefore always followed by
            // another draw.
            a.x = v == Variant::TailUnfused ? kR + (-l) * kInvR : std::fma(-l, kInvR, kR);
            break;
          }
        }
      } else {
        a.w = buffer::GetLE<uint64_t>(r.Next());
        const WedgeTest t = Wedge(a.strip, a.x, a.w, v);
        a.uPrime = t.uPrime;
        a.s = t.s;
        a.e = t.e;
        accepted = t.accepted;
        a.path = accepted ? Path::WedgeAccepted : Path::WedgeRejected;
      }
    }
    // A rejected wedge skips this test, so beyondBound stays false for it and it isn't counted as
    // a bound rejection.
    if (accepted && !WithinBound(a.x)) {
      a.beyondBound = true;
      accepted = false;
    }
    // Recorded before the decision to go on, so failed attempts stay in the walk and the last
    // entry is the one kept.
    walk.attempts.push_back(a);
    if (!accepted) continue;
    walk.c = FinalMagnitude(a.x, v);
    walk.sign = a.sign;
    walk.value = a.sign == 1 ? static_cast<int64_t>(walk.c) : -static_cast<int64_t>(walk.c);
    // A rejected wedge followed by a fast attempt counts 3 slots: two for the wedge, one for the
    // fast path.
    walk.slots = r.SlotsTaken() - before;
    return walk;
  }
}

ring::SamplerStats StatsOf(std::span<const CoefficientWalk> walks, uint64_t chunks) {
  ring::SamplerStats s;
  s.chunks = chunks;
  // The first chunk is no refill, so 3 chunks give 2; the test for zero keeps the unsigned
  // subtraction from wrapping.
  s.refills = chunks > 0 ? chunks - 1 : 0;
  for (const CoefficientWalk& w : walks)
    for (const Attempt& a : w.attempts) {
      if (a.path == Path::WedgeAccepted || a.path == Path::WedgeRejected) ++s.wedgeTests;
      if (a.path == Path::WedgeRejected) ++s.wedgeRejections;
      s.tailIterations += a.tail.size();
      if (a.beyondBound) ++s.boundRejections;
    }
  return s;
}

// Needs a non-negative x, as the result is cast to an unsigned integer. The cast truncates, so
// adding 0.5 first rounds to nearest.
uint64_t FinalMagnitude(double x, Variant v) {
  return static_cast<uint64_t>(v == Variant::FinalUnfused ? dkg::kSigma * x + 0.5
                                                          : std::fma(dkg::kSigma, x, 0.5));
}

bool WithinBound(double x) { return x * dkg::kSigma <= dkg::kBound; }

uint64_t CoefficientWord(uint64_t c, uint32_t sign) {
  return sign == 1 || c == 0 ? c : dkg::kQ - c;
}

bool WalksDiffer(const CoefficientWalk& a, const CoefficientWalk& b) {
  if (a.c != b.c || a.sign != b.sign || a.slots != b.slots ||
      a.attempts.size() != b.attempts.size())
    return true;
  for (std::size_t i = 0; i < a.attempts.size(); ++i) {
    const Attempt& x = a.attempts[i];
    const Attempt& y = b.attempts[i];
    // Singles are compared by their bits, which also tells 0 from -0 and lets equal NaN patterns
    // match.
    const auto bits = [](float f) {
      uint32_t u;
      std::memcpy(&u, &f, 4);
      return u;
    };
    if (x.path != y.path || x.slot != y.slot || x.u != y.u || x.x != y.x ||
        x.beyondBound != y.beyondBound || bits(x.s) != bits(y.s) || bits(x.e) != bits(y.e) ||
        bits(x.uPrime) != bits(y.uPrime) || x.tail.size() != y.tail.size())
      return true;
    for (std::size_t k = 0; k < x.tail.size(); ++k)
      if (x.tail[k].x != y.tail[k].x || x.tail[k].y != y.tail[k].y ||
          x.tail[k].accepted != y.tail[k].accepted)
        return true;
  }
  return false;
}

CoefficientWalk FirstCoefficient(std::span<const uint8_t> key, Variant v) {
  SlotReader r(sampling::NewKeyedPRNG(key).value());
  return WalkCoefficient(r, v);
}

std::vector<CoefficientWalk> FirstPolynomial(std::span<const uint8_t> key, Variant v) {
  SlotReader r(sampling::NewKeyedPRNG(key).value());
  std::vector<CoefficientWalk> walks;
  walks.reserve(256);
  // One reader serves all 256 coefficients, so a variant that takes more or fewer slots in one of
  // them shifts every later one.
  for (int k = 0; k < 256; ++k) walks.push_back(WalkCoefficient(r, v));
  return walks;
}

namespace {

struct VariantInfo {
  const char* name;
  const char* text;
};
// In the order of Variant.
constexpr VariantInfo kVariants[] = {
    {"none", "the sampler as defined"},
    {"wedge_double",
     "the wedge test in double precision: s = fma(double(fn[i-1]) - double(fn[i]), U(w), "
     "double(fn[i])) compared with exp((-0.5*x)*x) unrounded (U not rounded to single)"},
    {"wedge_unfused",
     "the wedge's fmaf written as two single-precision roundings: s = fn[i] + "
     "float((fn[i-1] - fn[i]) * U')"},
    {"exponent_double",
     "the wedge's exponential left in double: s is compared with exp((-0.5*x)*x), not with "
     "float(exp((-0.5*x)*x))"},
    {"tail_unfused",
     "the tail's deviate fma(-a, 0.29047645161474317, 3.442619855899) written as a product "
     "rounded to double, then a sum"},
    {"final_unfused", "c from sigma*x rounded to double, then + 0.5 (instead of one fma)"},
    {"table_double",
     "the strip table fn kept in double, never rounded to single: D = float(fn[i-1] - fn[i]) "
     "and s = float(D * U' + fn[i]), each from the exact value of the doubles"},
};

}  // namespace

const char* VariantName(Variant v) { return kVariants[static_cast<int>(v)].name; }
const char* VariantText(Variant v) { return kVariants[static_cast<int>(v)].text; }

const char* PathName(Path p) {
  switch (p) {
    case Path::Fast:
      return "fast";
    case Path::WedgeAccepted:
      return "wedge_accepted";
    case Path::WedgeRejected:
      return "wedge_rejected";
    case Path::Tail:
      return "tail";
  }
  // Reached only for a value outside the enumerators listed above.
  return "";
}

}  // namespace dkgvec::components
