#pragma once

// Component vectors of the uniform sampler: polynomials of given keys, consecutive fills of
// one stream, and the unlucky keys of the searches.

#include "known_answer/components/component_common.h"

namespace dkgvec::components {

// The shipped search bound and the small bound whose result the file also states.
inline constexpr uint64_t kUniformSearchBound = uint64_t{1} << 18;
inline constexpr uint64_t kUniformCheckBound = uint64_t{1} << 9;

Json UniformVectors();

}  // namespace dkgvec::components
