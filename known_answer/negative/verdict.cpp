/*
 * Translates round 2's error object into the plain values the negative vectors compare; an error
 * that tests false stands for acceptance.
 */
#include "known_answer/negative/verdict.h"

namespace dkgvec::negative {

Verdict VerdictOf(const protocols::common::Round2Error& e) {
  if (!e) return {true, -1};
  return {false, e.Sender()};
}

const char* CheckName(Check c) {
  switch (c) {
    case Check::Presence:
      return "presence";
    case Check::CommitmentCount:
      return "commitment_count";
    case Check::Shape:
      return "shape";
    case Check::WordBelowQ:
      return "word_below_q";
    case Check::Equation:
      return "equation";
  }
  // Reached only by a value outside the cases above, since each of them returns.
  return "";
}

std::optional<FirstFailure> FirstFailureOf(const protocols::common::Round2Error& e) {
  using Blamed = protocols::common::Object;
  if (!e) return std::nullopt;
  // A blamed Opening maps to the equation whatever FoundBy says, and no object is reported.
  if (e.Blamed() == Blamed::Opening) return FirstFailure{Check::Equation, e.Sender(), std::nullopt};
  return FirstFailure{e.FoundBy(), e.Sender(), e.Blamed()};
}

}  // namespace dkgvec::negative
