#pragma once

// Component vectors of the wire format: encodings of Poly, Vector and Matrix, and decoding
// vectors (truncations, counts too large, rows of other lengths, trailing bytes) with the
// outcome a decoder must reach.

#include "known_answer/components/component_common.h"

namespace dkgvec::components {

Json WireVectors();

}  // namespace dkgvec::components
