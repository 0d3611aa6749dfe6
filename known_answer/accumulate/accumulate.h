#pragma once

// Accumulated vectors: every configuration 1 <= t < n <= K run exactly as a report entry is,
// each entry folded, in the bytes the report writer gives it, into one SHA-256 digest and into
// one digest per n. Entries run on a pool of threads and are folded in a fixed order, so the
// digests do not depend on the number of threads.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "known_answer/accumulate/ordered_run.h"
#include "known_answer/report/report_json.h"
#include "known_answer/run/parallel_for.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkgtrace {

using Digest = std::array<uint8_t, 32>;

// The report entry of (t, n), its per-party work spread with the given loop, or the protocol
// failure that stopped its run.
using EntrySource =
    std::function<errors::Result<kat::Json>(int t, int n, const kat::ParallelFor& parties)>;

// The smallest n that has a t; the largest is kMaxN (programs.h).
inline constexpr int kMinAccumulatedN = 2;

// n = 2..maxN, and for each n, t = 1..n-1.
std::vector<Configuration> AccumulationOrder(int maxN);

// The entry exactly as it stands in a report (from "{" to "}", at the depth of the report's
// entry list), followed by one line feed.
std::string FoldedRecord(const kat::Json& entry);

struct Accumulated {
  int maxN = 0;
  int entries = 0;
  std::vector<Digest> perN;  // perN[n - 2]: SHA-256 of the records of that n, in order
  Digest all{};              // SHA-256 of every record, in order
};

struct AccumulateHooks {
  // Each entry as soon as it is computed, in whatever order entries finish; on the thread that
  // called Accumulate, as every hook.
  std::function<void(const Configuration& c)> computed;
  // After each fold, with the number of entries folded so far.
  std::function<void(int done)> folded;
  // The digest of the records of one n, as soon as the last of them is folded.
  std::function<void(int n, const Digest& digest)> completed;
  // Each record as it is folded, in order; an error stops the fold.
  std::function<errors::Error(std::string_view record)> record;
};

// Runs the entries on `jobs` threads (>= 1) as RunInOrder does (ordered_run.h); each entry's
// text is dropped once folded. A failed entry stops the fold there, with
// its error prefixed by "t=%d n=%d: "; an error of hooks.record stops it as it is. A thread the
// system refuses is an error with the cause ErrThreadStart (work_pool.h), before any entry runs.
errors::Result<Accumulated> Accumulate(const EntrySource& entry, int maxN, int jobs,
                                       const AccumulateHooks& hooks = {});

}  // namespace dkgvec::dkgtrace
