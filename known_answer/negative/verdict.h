#pragma once

// What round 2 of a receiver decided, in the terms the negative vectors compare: accepted, or
// refused with the sender to blame, and which check of the checking order refused first. Other
// implementations' error texts are not compared; this reads the sender and the check from ours,
// where every refusal names them ("missing share from party %d", "party %d sent ...", "party %d
// share does not match ...").

#include <optional>

#include "known_answer/negative/mutation.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::negative {

struct Verdict {
  bool accepted = false;
  int blamed = -1;  // the sender blamed, when refused
  bool operator==(const Verdict&) const = default;
};

// The first "party %d" of the error's text, or nothing.
std::optional<int> BlamedSender(const errors::Error& e);

// Accepted for no error; else refused, blaming the sender the error names (-1 when it names
// none).
Verdict VerdictOf(const errors::Error& e);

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

// Read from the refusal's text; nothing for no error or a text of no known check.
std::optional<FirstFailure> FirstFailureOf(const errors::Error& e);

}  // namespace dkgvec::negative
