#pragma once

// What round 2 of a receiver decided, in the terms the negative vectors compare: accepted, or
// refused with the sender to blame. Other implementations' error texts are not compared; the
// sender is the one our refusal blames.

#include "protocols/common/round2_error.h"

namespace dkgvec::negative {

struct Verdict {
  bool accepted = false;
  int blamed = -1;  // the sender blamed, when refused
  bool operator==(const Verdict&) const = default;
};

// Accepted for no error; else refused, blaming the sender the refusal names.
Verdict VerdictOf(const protocols::common::Round2Error& e);

}  // namespace dkgvec::negative
