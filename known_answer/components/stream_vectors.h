#pragma once

// Component vectors of the keyed byte stream (BLAKE2Xb with the output length left open).

#include "known_answer/components/component_common.h"

namespace dkgvec::components {

Json StreamVectors();

}  // namespace dkgvec::components
