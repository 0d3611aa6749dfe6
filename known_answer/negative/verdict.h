#pragma once

// What round 2 of a receiver decided, in the terms the negative vectors compare: accepted, or
// refused with the sender to blame, and which check of the checking order refused first. Other
// implementations' error texts are not compared; the sender, the object and the check are the
// ones our refusal carries.

#include <optional>

#include "known_answer/negative/mutation.h"
#include "protocols/common/round2_error.h"

namespace dkgvec::negative {

struct Verdict {
  bool accepted = false;
  int blamed = -1;  // the sender blamed, when refused
  bool operator==(const Verdict&) const = default;
};

// Accepted for no error; else refused, blaming the sender the refusal names.
Verdict VerdictOf(const protocols::common::Round2Error& e);

using protocols::common::Check;
const char* CheckName(Check c);

// The check that refused, the sender and the object it found at fault (none for the equation,
// which concerns the share, blind and commitments together).
struct FirstFailure {
  Check check = Check::Presence;
  int sender = -1;
  std::optional<Object> object;
  bool operator==(const FirstFailure&) const = default;
};

// The check, sender and object the refusal carries; nothing for no error.
std::optional<FirstFailure> FirstFailureOf(const protocols::common::Round2Error& e);

}  // namespace dkgvec::negative
