#pragma once

// Component vectors of the negacyclic transform over the programs' ring.

#include "known_answer/components/component_common.h"

namespace dkgvec::components {

Json NttVectors();

}  // namespace dkgvec::components
