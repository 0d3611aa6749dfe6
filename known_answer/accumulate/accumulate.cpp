/*
 * Computes report entries for a range of (t, n) pairs on several threads and hashes their JSON
 * text in a fixed order. The compute step parks the text of entry k in slot k; the take step
 * empties that slot, feeds the hashes and calls the hooks. RunInOrder drives both, and an error
 * from it ends Accumulate without a result.
 */
#include "known_answer/accumulate/accumulate.h"

#include <optional>

#include "ringlib/utils/hash/sha256.h"

namespace dkgvec::dkgtrace {

namespace {
// An entry stands in the report's "entries" list, which is a member of the root object.
constexpr int kEntryDepth = 2;

void feed(hash::Sha256Sink& h, std::string_view s) {
  h.Write({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
}
}  // namespace

// For maxN = 4 this gives (1,2), (1,3), (2,3), (1,4), (2,4), (3,4); below 2 it gives an empty
// list.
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
  // Each record is laid out on the thread that computed its entry, and dropped once folded.
  std::vector<std::optional<std::string>> records(order.size());
  Accumulated acc;
  acc.maxN = maxN;
  acc.entries = static_cast<int>(order.size());
  hash::Sha256Sink all;
  hash::Sha256Sink ofN;
  OrderedRun run;
  // Each call writes only slot k of a vector sized beforehand, so calls for different k share no
  // element.
  run.compute = [&](std::size_t k, const kat::ParallelFor& parties) {
    errors::Result<kat::Json> e = entry(order[k].t, order[k].n, parties);
    if (!e.ok()) return e.error().Prefix(errors::Sprintf("t=%d n=%d: ", order[k].t, order[k].n));
    records[k] = FoldedRecord(e.value());
    return errors::Error();
  };
  if (hooks.computed) run.computed = [&](std::size_t k) { hooks.computed(order[k]); };
  run.take = [&](std::size_t k) {
    const std::string rec = std::move(*records[k]);
    records[k].reset();
    feed(all, rec);
    feed(ofN, rec);
    if (hooks.record) DKGVEC_TRY(hooks.record(rec));
    // t rises to n - 1 within each n, so this marks its last record: with maxN = 4, at k = 0, 2
    // and 5.
    if (order[k].t == order[k].n - 1) {
      acc.perN.push_back(ofN.Sum());
      if (hooks.completed) hooks.completed(order[k].n, acc.perN.back());
    }
    if (hooks.folded) hooks.folded(static_cast<int>(k + 1));
    return errors::Error();
  };
  DKGVEC_TRY(RunInOrder(order, jobs, run));
  acc.all = all.Sum();
  return acc;
}

}  // namespace dkgvec::dkgtrace
