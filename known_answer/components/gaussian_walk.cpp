/*
 * Replays the Gaussian sampler's draws and records how each one was decided. SlotReader hands out
 * 8-byte slots, WalkCoefficient uses them until a deviate is accepted, and StatsOf sums the
 * recorded attempts into the sampler's counts. Slots must be read in exactly this order, since one
 * slot too many or too few shifts every later coefficient of the polynomial.
 */
#include "known_answer/components/gaussian_walk.h"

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

// The pointer leads into chunk_ and holds only until the next refill, so callers decode the word
// at once. A chunk gives 128 slots.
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

double fraction53(uint64_t w) {
  // Keeps the low 53 bits and divides by 2^53 - 1, so both 0 and 1 can occur.
  return static_cast<double>(w & ((uint64_t{1} << 53) - 1)) / 9007199254740991.0;
}

constexpr double kR = 3.442619855899;
constexpr double kInvR = 0.29047645161474317;

}  // namespace

CoefficientWalk WalkCoefficient(SlotReader& r) {
  const ring::ZigguratTables& z = ring::Ziggurat();
  CoefficientWalk walk;
  const uint64_t before = r.SlotsTaken();
  for (;;) {
    Attempt a;
    a.slot = r.SlotsTaken();
    a.u = buffer::GetLE<uint32_t>(r.Next());
    // The fields overlap: u = 0x80000185 gives j = 389, strip = 5 and sign = 1, the strip being
    // the low bits of j.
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
            // Adds kR to the iteration's x with a single rounding.
            a.x = std::fma(-l, kInvR, kR);
            break;
          }
        }
      } else {
        a.w = buffer::GetLE<uint64_t>(r.Next());
        a.uPrime = static_cast<float>(fraction53(a.w));
        // Strip 0 went to the tail, so strip - 1 is a valid index here.
        a.s = std::fmaf(z.fn[a.strip - 1] - z.fn[a.strip], a.uPrime, z.fn[a.strip]);
        a.e = static_cast<float>(std::exp((-0.5 * a.x) * a.x));
        accepted = a.s < a.e;
        a.path = accepted ? Path::WedgeAccepted : Path::WedgeRejected;
      }
    }
    // A rejected wedge skips this test and so counts once, as a wedge rejection.
    if (accepted && a.x * dkg::kSigma > dkg::kBound) {
      a.beyondBound = true;
      accepted = false;
    }
    walk.attempts.push_back(a);
    if (!accepted) continue;
    // Truncation after adding 0.5 rounds to nearest: x = 1 gives 6.608 and so c = 6.
    walk.c = static_cast<uint64_t>(std::fma(dkg::kSigma, a.x, 0.5));
    walk.sign = a.sign;
    walk.value = a.sign == 1 ? static_cast<int64_t>(walk.c) : -static_cast<int64_t>(walk.c);
    walk.slots = r.SlotsTaken() - before;
    return walk;
  }
}

ring::SamplerStats StatsOf(std::span<const CoefficientWalk> walks, uint64_t chunks) {
  ring::SamplerStats s;
  s.chunks = chunks;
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

CoefficientWalk FirstCoefficient(std::span<const uint8_t> key) {
  SlotReader r(sampling::NewKeyedPRNG(key).value());
  return WalkCoefficient(r);
}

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
  return "";
}

}  // namespace dkgvec::components
