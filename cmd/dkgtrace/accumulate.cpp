#include "cmd/dkgtrace/accumulate.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "cmd/dkgtrace/work_pool.h"
#include "ringlib/utils/hash/sha256.h"

namespace dkgvec::dkgtrace {

namespace {
// An entry stands in the report's "entries" list, which is a member of the root object.
constexpr int kEntryDepth = 2;

void feed(hash::Sha256Sink& h, std::string_view s) {
  h.Write({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
}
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

  // Declared after everything its jobs use, so that its destructor, which runs the jobs still
  // queued and waits for those running, finishes before any of it is gone.
  DKGVEC_TRY_ASSIGN(const std::unique_ptr<WorkPool> owned, WorkPool::Start(jobs));
  WorkPool& pool = *owned;
  std::size_t started = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (; started < order.size() && started < i + window; ++started) {
      pool.Submit([&, k = started] {
        if (stopped) return;
        const kat::ParallelFor parties = [&pool](int count, const std::function<void(int)>& body) {
          pool.ParallelFor(count, body);
        };
        errors::Result<kat::Json> e = entry(order[k].t, order[k].n, parties);
        errors::Result<std::string> rec =
            e.ok() ? errors::Result<std::string>(FoldedRecord(e.value())) : e.error();
        {
          std::lock_guard<std::mutex> lock(mu);
          records[k] = std::move(rec);
        }
        ready.notify_all();
      });
    }
    std::string rec;
    {
      std::unique_lock<std::mutex> lock(mu);
      ready.wait(lock, [&] { return records[i].has_value(); });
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
