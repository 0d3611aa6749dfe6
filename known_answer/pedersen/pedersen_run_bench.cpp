// One report entry against its hash-only cost (the same BLAKE2b blocks and SHA-256 bytes),
// measured in the same run: the ratio of the two is the protocol's overhead over hashing.

#include <benchmark/benchmark.h>

#include "known_answer/pedersen/pedersen_run.h"
#include "known_answer/run/driver.h"
#include "known_answer/run/hash_baseline.h"

namespace dkgvec {
namespace {

void BM_PedersenRunEntry(benchmark::State& state) {
  const kat::Case c = kat::kCases[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(pedersen::ReportEntry(c.t, c.n));
  state.SetLabel("t=" + std::to_string(c.t) + " n=" + std::to_string(c.n));
}
BENCHMARK(BM_PedersenRunEntry)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_PedersenHashOnly(benchmark::State& state) {
  const kat::Case c = kat::kCases[static_cast<std::size_t>(state.range(0))];
  const kat::HashLoad load = kat::PedersenLoad(c.t, c.n);
  for (auto _ : state) kat::RunHashLoad(load);
  state.SetLabel("t=" + std::to_string(c.t) + " n=" + std::to_string(c.n));
}
BENCHMARK(BM_PedersenHashOnly)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The whole plan, as the program runs it (without writing the report).
void BM_PedersenAllEntries(benchmark::State& state) {
  for (auto _ : state)
    for (const kat::Case& c : kat::kCases)
      benchmark::DoNotOptimize(pedersen::ReportEntry(c.t, c.n));
}
BENCHMARK(BM_PedersenAllEntries)->Unit(benchmark::kMillisecond);

void BM_PedersenAllHashOnly(benchmark::State& state) {
  for (auto _ : state)
    for (const kat::Case& c : kat::kCases) kat::RunHashLoad(kat::PedersenLoad(c.t, c.n));
}
BENCHMARK(BM_PedersenAllHashOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dkgvec
