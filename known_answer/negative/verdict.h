#pragma once

// What round 2 of a receiver decided, in the terms the negative vectors compare: accepted, or
// refused with the sender to blame. Other implementations' error texts are not compared; this
// reads the sender from ours, where every refusal names it ("missing share from party %d",
// "party %d sent ...", "party %d share does not match ...").

#include <optional>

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

}  // namespace dkgvec::negative
