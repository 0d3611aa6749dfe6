#pragma once

// The programs' ring R for the tests (and benchmarks) of the layers that build it: degree 256,
// the one modulus kQ, the standard transform, NthRoot 512. Header-only; its users link the ring
// library themselves.

#include <cstdint>
#include <utility>
#include <vector>

#include "ringlib/ring/ring.h"
#include "testing/modulus_q.h"

namespace dkgvec::testutil {

// Built once; a failure stops the binary with its text.
inline const ring::Ring& RingQ() {
  static const ring::Ring r = [] {
    errors::Result<ring::Ring> built = ring::NewRing(256, std::vector<uint64_t>{kQ});
    if (!built.ok()) errors::Panic("RingQ: " + built.error().Text());
    return std::move(built).value();
  }();
  return r;
}

}  // namespace dkgvec::testutil
