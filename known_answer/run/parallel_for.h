#pragma once

// How a run spreads independent pieces of work (one per party) over threads. The generators
// pass Sequential; a tool may pass a thread pool's. Each piece writes only its own results, so
// what a run computes does not depend on which one is used.

#include <functional>

namespace dkgvec::kat {

// Calls body(i) exactly once for every i in [0, count) and returns when all calls have returned.
using ParallelFor = std::function<void(int count, const std::function<void(int)>& body)>;

inline void Sequential(int count, const std::function<void(int)>& body) {
  for (int i = 0; i < count; ++i) body(i);
}

}  // namespace dkgvec::kat
