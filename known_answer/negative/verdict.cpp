#include "known_answer/negative/verdict.h"

namespace dkgvec::negative {

Verdict VerdictOf(const protocols::common::Round2Error& e) {
  if (!e) return {true, -1};
  return {false, e.Sender()};
}

}  // namespace dkgvec::negative
