#include "known_answer/accumulate/accumulate.h"

#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "known_answer/accumulate/work_pool.h"
#include "known_answer/report/streamed_entry.h"
#include "known_answer/run/entry_run.h"
#include "ringlib/utils/hash/sha256.h"

namespace dkgvec::dkgtrace {

namespace {
// An entry stands in the report's "entries" list, which is a member of the root object.
constexpr int kEntryDepth = 2;

void feed(hash::Sha256Sink& h, std::string_view s) {
  h.Write({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
}

// What an entry holds while it runs (kat::StreamedHashes), in polynomials of 2064 bytes, for
// Pedersen (Feldman holds less): every session's two public matrices of 56 and its round 2's
// sums and scratch (37), and the batch of senders in flight, each with its 2t secret vectors of
// 7 while its round 1 runs, its t commitments of 8, n shares and n blinds of 7, and its
// commitments' values at the n receivers (8 each).
std::size_t weightOf(const Configuration& c) {
  const auto t = static_cast<std::size_t>(c.t), n = static_cast<std::size_t>(c.n);
  const std::size_t batch = std::min<std::size_t>(n, kat::kSenderBatch);
  return n * (112 + 37) + batch * (14 * t + 8 * t + 14 * n + 8 * n);
}

// The entries started and not finished hold at most this much together (about 580 MiB), unless
// a single one holds more; within it the pool's loops spread each entry's parties over the
// threads. Without it every thread could hold an entry of the largest n at once (n = 64 holds
// about 66 MiB, 15 threads a GiB).
constexpr std::size_t kWeightBudget = 280000;

// Entries after which the heaps' free pages go back to the system: those of n near 64. Trimming
// after smaller ones costs more than it gives back, as every page returned is faulted in again
// by the next entry (at K = 64, trimming from n = 32 on took the system time from 22 s to 128).
constexpr std::size_t kTrimWeight = 28000;
}  // namespace

std::vector<Configuration> AccumulationOrder(int maxN) {
  std::vector<Configuration> order;
  for (int n = kMinAccumulatedN; n <= maxN; ++n)
    for (int t = 1; t < n; ++t) order.push_back({t, n});
  return order;
}

std::string FoldedRecord(const kat::Json& entry) {
  std::string text = kat::IndentedJSON(entry, kEntryDepth);
  text += '\n';
  return text;
}

errors::Result<Accumulated> Accumulate(const EntrySource& entry, int maxN, int jobs,
                                       const AccumulateHooks& hooks) {
  const std::vector<Configuration> order = AccumulationOrder(maxN);
  const std::size_t window = 2 * static_cast<std::size_t>(jobs);

  std::mutex mu;
  std::condition_variable ready;
  // A record, or the failure of its entry.
  std::vector<std::optional<errors::Result<std::string>>> records(order.size());

  Accumulated acc;
  acc.maxN = maxN;
  acc.entries = static_cast<int>(order.size());
  hash::Sha256Sink all;
  hash::Sha256Sink ofN;
  // Set when the fold stops early: the pool's destructor still runs the jobs left in its queue,
  // and they return at once instead of running entries whose records nobody folds.
  std::atomic<bool> stopped = false;
  std::size_t started = 0;
  std::size_t holding = 0;  // the weight of the entries started and not finished, under mu

  // Declared after everything its jobs use (holding too, which a job left in the queue at an
  // early return still updates), so that its destructor, which runs the jobs still queued and
  // waits for those running, finishes before any of it is gone.
  DKGVEC_TRY_ASSIGN(const std::unique_ptr<WorkPool> owned, WorkPool::Start(jobs));
  WorkPool& pool = *owned;
  const auto submit = [&](std::size_t k) {
    pool.Submit([&, k] {
      errors::Result<std::string> rec = errors::Error("not run: the fold has stopped");
      if (!stopped) {
        const kat::ParallelFor parties = [&pool](int count, const std::function<void(int)>& body) {
          pool.ParallelFor(count, body);
        };
        errors::Result<kat::Json> e = entry(order[k].t, order[k].n, parties);
        rec = e.ok() ? errors::Result<std::string>(FoldedRecord(e.value())) : e.error();
        // The entry's polynomials were allocated on whichever threads ran its parties, and each
        // thread's heap keeps what was freed in it: after a large entry, give the free pages
        // back, or the process holds every heap's high-water mark at once. (Trimming after
        // every entry would stall the threads on the heaps' locks.)
        if (weightOf(order[k]) >= kTrimWeight) malloc_trim(0);
      }
      {
        std::lock_guard<std::mutex> lock(mu);
        records[k] = std::move(rec);
        holding -= weightOf(order[k]);
      }
      ready.notify_all();
    });
  };
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::string rec;
    {
      std::unique_lock<std::mutex> lock(mu);
      // Entries start in order while the window and the weight budget allow, and again each
      // time one finishes, until entry i has its record.
      for (;;) {
        for (; started < order.size() && started < i + window &&
               (holding == 0 || holding + weightOf(order[started]) <= kWeightBudget);
             ++started) {
          holding += weightOf(order[started]);
          submit(started);
        }
        if (records[i].has_value()) break;
        ready.wait(lock);
      }
      if (!records[i]->ok()) {
        stopped = true;
        return records[i]->error().Prefix(errors::Sprintf("t=%d n=%d: ", order[i].t, order[i].n));
      }
      rec = std::move(*records[i]).value();
      records[i].reset();
    }
    feed(all, rec);
    feed(ofN, rec);
    if (hooks.record)
      if (errors::Error e = hooks.record(rec)) {
        stopped = true;
        return e;
      }
    if (order[i].t == order[i].n - 1) {
      acc.perN.push_back(ofN.Sum());
      if (hooks.completed) hooks.completed(order[i].n, acc.perN.back());
    }
    if (hooks.folded) hooks.folded(static_cast<int>(i + 1));
  }
  acc.all = all.Sum();
  return acc;
}

}  // namespace dkgvec::dkgtrace
