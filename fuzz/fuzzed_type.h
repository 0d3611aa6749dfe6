#pragma once

// The container a binary-decoding fuzz target exercises, chosen when the target is compiled:
// one driver source serves all five element kinds, so the checks cannot drift apart.

#include <cstdint>

#include "ringlib/ring/poly.h"
#include "ringlib/utils/structs/matrix.h"
#include "ringlib/utils/structs/vector.h"

#ifndef DKGVEC_FUZZ_KIND
#error "DKGVEC_FUZZ_KIND must name the decoded type (0..4)"
#endif

namespace dkgvec::fuzz {

#if DKGVEC_FUZZ_KIND == 0
using Fuzzed = structs::Vector<uint64_t>;
#elif DKGVEC_FUZZ_KIND == 1
using Fuzzed = structs::Matrix<uint64_t>;
#elif DKGVEC_FUZZ_KIND == 2
using Fuzzed = ring::Poly;
#elif DKGVEC_FUZZ_KIND == 3
using Fuzzed = structs::Vector<ring::Poly>;
#elif DKGVEC_FUZZ_KIND == 4
using Fuzzed = structs::Matrix<ring::Poly>;
#else
#error "unknown DKGVEC_FUZZ_KIND"
#endif

}  // namespace dkgvec::fuzz
