// Report entries against their round 1 and hashing alone, in one run: the floor is every step
// of a report entry (setup, round 1 of every sender in batches, the hash of every round-1
// object, the entry's JSON and its fold) but round 2, whose hashes it fills with zeros of the
// same length. The ratio of the two is what round 2 costs on top. Single entries of n = 64 on
// one thread, and accumulate's run of every entry up to K = 64 on 4 threads and on 15.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "known_answer/accumulate/accumulate.h"
#include "known_answer/accumulate/work_pool.h"
#include "known_answer/feldman/feldman_run.h"
#include "known_answer/pedersen/pedersen_run.h"
#include "known_answer/report/report_entry.h"
#include "known_answer/report/streamed_entry.h"

namespace dkgvec {
namespace {

// The report entry of (t, n) without round 2.
template <kat::RunProtocol P>
errors::Result<kat::Json> Round1Floor(int t, int n, const kat::ParallelFor& parties) {
  DKGVEC_TRY_ASSIGN(kat::EntryRun<P> run, kat::Setup<P>(t, n, parties));
  kat::EntryHashes h = kat::detail::headerHashes(run);
  for (int first = 0; first < n; first += kat::kSenderBatch)
    if (!kat::detail::round1Batch(run, first, std::min(kat::kSenderBatch, n - first), h, parties))
      return errors::Error("round 1 failed");
  const std::string zeros(64, '0');
  for (kat::PartyHashes& p : h.parties) {
    p.secretShare = zeros;
    if (p.commitDigest) p.blindShare = zeros;
    p.roundedKey = zeros;
  }
  return kat::EntryJSON(h);
}

template <kat::RunProtocol P>
errors::Result<kat::Json> Entry(int t, int n, const kat::ParallelFor& parties) {
  return kat::ReportEntry<P>(t, n, parties);
}

// An entry source for each argument: 0 Feldman entries, 1 Feldman floor, 2 Pedersen entries,
// 3 Pedersen floor.
dkgtrace::EntrySource sourceOf(int64_t arg) {
  switch (arg) {
    case 0:
      return Entry<feldman::Feldman>;
    case 1:
      return Round1Floor<feldman::Feldman>;
    case 2:
      return Entry<pedersen::Pedersen>;
    default:
      return Round1Floor<pedersen::Pedersen>;
  }
}
const char* nameOf(int64_t arg) {
  static const char* const names[] = {"feldvec entry", "feldvec round 1 and hashing",
                                      "pedvec entry", "pedvec round 1 and hashing"};
  return names[arg];
}

// Arguments: source, t; n = 64, one thread.
void BM_Entry64(benchmark::State& state) {
  const dkgtrace::EntrySource source = sourceOf(state.range(0));
  const int t = static_cast<int>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(source(t, 64, kat::Sequential));
  state.SetLabel(std::string(nameOf(state.range(0))) + " t=" + std::to_string(t) + " n=64");
}
BENCHMARK(BM_Entry64)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 32, 63}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: source, K, J: accumulate's run of every entry 1 <= t < n <= K on J threads.
void BM_Accumulate(benchmark::State& state) {
  const dkgtrace::EntrySource source = sourceOf(state.range(0));
  const int maxN = static_cast<int>(state.range(1));
  const int jobs = static_cast<int>(state.range(2));
  for (auto _ : state) benchmark::DoNotOptimize(dkgtrace::Accumulate(source, maxN, jobs));
  state.SetLabel(std::string(nameOf(state.range(0))) + " K=" + std::to_string(maxN) +
                 " J=" + std::to_string(jobs));
}
BENCHMARK(BM_Accumulate)
    ->ArgsProduct({{2, 3}, {64}, {4, 15}})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace dkgvec
