#pragma once

// Report entries of many configurations computed on a pool of threads and handed over strictly in
// their order, whatever the number of threads: what accumulate folds into digests and what diff
// computes for a GOT's entries outside the run plan. What runs at once is bounded by a window
// and by the weight of the entries running, so memory does not grow with the number of threads.

#include <cstddef>
#include <functional>
#include <vector>

#include "known_answer/run/parallel_for.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkgtrace {

struct Configuration {
  int t;
  int n;
};

// What an entry of c holds while it runs, in polynomials (see the definition); the estimate of
// its cost that a progress line weighs entries by is EntryCost.
std::size_t EntryWeight(const Configuration& c);

// The time one entry of c takes, in arbitrary units proportional to it: fitted to single-thread
// times of every entry of n up to 48. For the progress line's estimate only.
double EntryCost(const Configuration& c);

struct OrderedRun {
  // Computes entry k, spreading its parties with the loop given, and keeps what it makes in the
  // caller's own place for k; on a worker thread, at most once for each k. An error is entry k's
  // failure.
  std::function<errors::Error(std::size_t k, const kat::ParallelFor& parties)> compute;
  // Takes entry k's result, strictly in order, on the calling thread; an error stops the run.
  std::function<errors::Error(std::size_t k)> take;
  // Entry k has been computed (entries finish in any order), on the calling thread, before it
  // is taken; may be empty.
  std::function<void(std::size_t k)> computed;
};

// Runs the entries of order on `jobs` threads (>= 1): at most 2 * jobs computed and not yet
// taken, and, unless one alone holds more, at most about 580 MiB held by those running. Returns
// the first error in order, of compute or take; no entry after it is taken. A thread the system
// refuses is an error with the cause ErrThreadStart (work_pool.h), before any entry runs.
errors::Error RunInOrder(const std::vector<Configuration>& order, int jobs, const OrderedRun& run);

}  // namespace dkgvec::dkgtrace
