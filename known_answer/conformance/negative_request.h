#pragma once

// The negative vectors as a request: every round-2 message a test's receiver is sent, in full
// wire bytes, so that an implementation runs only its round 2 (no recipe to apply), and the
// verdicts kept apart in the expected file.

#include "known_answer/report/report_json.h"
#include "known_answer/run/program_info.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkgtrace {

struct RequestPair {
  kat::Json request;   // inputs only
  kat::Json expected;  // per tc_id what a right response holds, and "about" (what to look at)
};

// From the program's negative vectors (negative::NegativeVectors): each group's honest
// messages in full, and for each test the full bytes of every message its recipe changes
// (null for one that no longer arrives).
errors::Result<RequestPair> NegativeRequest(kat::Protocol p);

}  // namespace dkgvec::dkgtrace
