#pragma once

// Component vectors of the discrete Gaussian sampler: polynomials of the party seeds with
// their sampler statistics, and the unlucky keys whose first coefficient takes a rare path.

#include "known_answer/components/component_common.h"

namespace dkgvec::components {

inline constexpr uint64_t kGaussianSearchBound = uint64_t{1} << 20;

Json GaussianVectors();

}  // namespace dkgvec::components
