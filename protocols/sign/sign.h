#pragma once

// The signing package's process-wide parameters, set by the key-generation sessions: the number
// of parties and the threshold. Nothing in the generators reads them. Atomic, because tools may
// create sessions of several configurations on several threads at once: each store is then
// still well defined, and the values are those of whichever session came last.

#include <atomic>

namespace dkgvec::sign {

extern std::atomic<int> K;
extern std::atomic<int> Threshold;

}  // namespace dkgvec::sign
