// One report entry against its hash-only cost (the same BLAKE2b blocks and SHA-256 bytes) on
// both floors, measured in the same run: the ratio of the two is the protocol's overhead over
// hashing.

#include <benchmark/benchmark.h>

#include "known_answer/pedersen/pedersen_run.h"
#include "known_answer/run/driver.h"
#include "known_answer/run/hash_baseline.h"

namespace dkgvec {
namespace {

// The hash-only benchmarks take the floor as an argument: 0 reference, 1 fastest.
kat::HashFloor floorOf(int64_t arg) { return static_cast<kat::HashFloor>(arg); }

void BM_PedersenRunEntry(benchmark::State& state) {
  const kat::Case c = kat::kCases[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(pedersen::ReportEntry(c.t, c.n));
  state.SetLabel("t=" + std::to_string(c.t) + " n=" + std::to_string(c.n));
}
BENCHMARK(BM_PedersenRunEntry)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_PedersenHashOnly(benchmark::State& state) {
  const kat::Case c = kat::kCases[static_cast<std::size_t>(state.range(0))];
  const kat::HashLoad load = kat::PedersenLoad(c.t, c.n);
  for (auto _ : state) kat::RunHashLoad(load, floorOf(state.range(1)));
  state.SetLabel("t=" + std::to_string(c.t) + " n=" + std::to_string(c.n) + ", " +
                 kat::HashFloorName(floorOf(state.range(1))));
}
BENCHMARK(BM_PedersenHashOnly)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

// The whole plan, as the program runs it (without writing the report).
void BM_PedersenAllEntries(benchmark::State& state) {
  for (auto _ : state)
    for (const kat::Case& c : kat::kCases)
      benchmark::DoNotOptimize(pedersen::ReportEntry(c.t, c.n));
}
BENCHMARK(BM_PedersenAllEntries)->Unit(benchmark::kMillisecond);

void BM_PedersenAllHashOnly(benchmark::State& state) {
  for (auto _ : state)
    for (const kat::Case& c : kat::kCases)
      kat::RunHashLoad(kat::PedersenLoad(c.t, c.n), floorOf(state.range(0)));
}
BENCHMARK(BM_PedersenAllHashOnly)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dkgvec
