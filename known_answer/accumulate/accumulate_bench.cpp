// Accumulation at several thread counts in one run, so that the speed-up over one thread is a
// ratio of figures measured side by side; and single entries at n = 64 on one thread and on all,
// for profiling and for the gain from spreading one entry's parties.

#include <benchmark/benchmark.h>

#include <thread>

#include "known_answer/accumulate/accumulate.h"
#include "known_answer/accumulate/work_pool.h"
#include "known_answer/programs/programs.h"

namespace dkgvec {
namespace {

using kat::Protocol;

int cores() {
  const unsigned h = std::thread::hardware_concurrency();
  return h == 0 ? 1 : static_cast<int>(h);
}

dkgtrace::EntrySource entryOf(Protocol p) {
  return [p](int t, int n, const kat::ParallelFor& parties) {
    return dkgtrace::ReportEntry(p, t, n, parties);
  };
}

// Arguments: program (0 feldvec, 1 pedvec), K, J.
void BM_Accumulate(benchmark::State& state) {
  const auto p = static_cast<Protocol>(state.range(0));
  const int maxN = static_cast<int>(state.range(1));
  const int jobs = static_cast<int>(state.range(2));
  for (auto _ : state) benchmark::DoNotOptimize(dkgtrace::Accumulate(entryOf(p), maxN, jobs));
  state.SetLabel(std::string(dkgtrace::Info(p).name) + " K=" + std::to_string(maxN) +
                 " J=" + std::to_string(jobs));
}

void accumulateArgs(benchmark::internal::Benchmark* b) {
  for (int p : {0, 1})
    for (int j : {1, 2, 4, 8, cores()}) b->Args({p, 16, j});
}
BENCHMARK(BM_Accumulate)
    ->Apply(accumulateArgs)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Arguments: program, t, J; n = 64.
void BM_Entry64(benchmark::State& state) {
  const auto p = static_cast<Protocol>(state.range(0));
  const int t = static_cast<int>(state.range(1));
  const int jobs = static_cast<int>(state.range(2));
  const std::unique_ptr<dkgtrace::WorkPool> owned = dkgtrace::WorkPool::Start(jobs).value();
  dkgtrace::WorkPool& pool = *owned;
  const kat::ParallelFor parties = [&pool](int count, const std::function<void(int)>& body) {
    pool.ParallelFor(count, body);
  };
  for (auto _ : state) benchmark::DoNotOptimize(dkgtrace::ReportEntry(p, t, 64, parties));
  state.SetLabel(std::string(dkgtrace::Info(p).name) + " t=" + std::to_string(t) +
                 " n=64 J=" + std::to_string(jobs));
}

void entryArgs(benchmark::internal::Benchmark* b) {
  for (int p : {0, 1})
    for (int t : {1, 32, 63})
      for (int j : {1, cores()}) b->Args({p, t, j});
}
BENCHMARK(BM_Entry64)->Apply(entryArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace dkgvec
