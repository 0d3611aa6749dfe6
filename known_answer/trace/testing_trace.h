#pragma once

// For the tests: the whole trace of the program's run of (t, n) as one parsed document, written
// by WriteTrace as the trace verb writes it.

#include <sstream>

#include "known_answer/programs/programs.h"
#include "known_answer/trace/trace.h"

namespace dkgvec::dkgtrace {

inline errors::Result<kat::Json> TraceDocument(Protocol p, int t, int n,
                                               const TraceOptions& options = {}) {
  DKGVEC_TRY_ASSIGN(const kat::RunObjects run, RunObjectsOf(p, t, n));
  std::ostringstream text;
  DKGVEC_TRY(WriteTrace(run, options, text));
  return kat::Json::parse(text.str());
}

}  // namespace dkgvec::dkgtrace
