#pragma once

// The shared configuration under the Feldman protocol's names, as its users (the run, the trace
// tool, the fuzz target) know them.

#include "protocols/common/params.h"

namespace dkgvec::dkg {

using protocols::common::kBound;
using protocols::common::kM;
using protocols::common::kN;
using protocols::common::kNthRoot;
using protocols::common::kNvec;
using protocols::common::kQ;
using protocols::common::kQXi;
using protocols::common::kSigma;
using protocols::common::kXi;
using protocols::common::ModulusQ;
using protocols::common::NewParams;
using protocols::common::Params;

}  // namespace dkgvec::dkg
