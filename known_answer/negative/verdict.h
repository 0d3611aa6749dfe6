#pragma once

// What round 2 of a receiver decided, in the terms the negative vectors compare: accepted, or
// refused with the sender to blame, and which check of the checking order refused first. Other
// implementations' error texts are not compared; the sender and the object are the ones our
// refusal blames, and the check is the one its text names.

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

// The steps of the checking order, in order: every sender's messages present; then, sender by
// sender, the number of commitments, the shape of every object, every word below Q, and the
// commitment equation.
enum class Check { Presence, CommitmentCount, Shape, WordBelowQ, Equation };
const char* CheckName(Check c);

// The check that refused, the sender and the object it found at fault (none for the equation,
// which concerns the share, blind and commitments together).
struct FirstFailure {
  Check check = Check::Presence;
  int sender = -1;
  std::optional<Object> object;
  bool operator==(const FirstFailure&) const = default;
};

// The sender and object from the refusal, the check from its text; nothing for no error or a
// text of no known check.
std::optional<FirstFailure> FirstFailureOf(const protocols::common::Round2Error& e);

}  // namespace dkgvec::negative
