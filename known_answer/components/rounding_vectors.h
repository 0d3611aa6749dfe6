#pragma once

// Component vectors of the rounding step: words of [0, Q) rounded by 30 bits, half up, onto
// [0, 2^18], fed directly (every tie and its neighbours, the top of the range, the ends).

#include "known_answer/components/component_common.h"

namespace dkgvec::components {

Json RoundingVectors();

}  // namespace dkgvec::components
