// One report entry of either program against its hash-only cost (the same BLAKE2b blocks and
// SHA-256 bytes) on both floors, measured in the same run: the ratio of the two is the
// protocol's overhead over hashing.

#include <benchmark/benchmark.h>

#include <string>

#include "known_answer/bench/hash_baseline.h"
#include "known_answer/feldman/feldman_run.h"
#include "known_answer/pedersen/pedersen_run.h"
#include "known_answer/program/run_plan.h"

namespace dkgvec {
namespace {

// What differs between the programs here: the run of an entry and its hash-only load.
struct Feldman {
  static errors::Result<kat::Json> Entry(int t, int n) { return feldman::ReportEntry(t, n); }
  static kat::HashLoad Load(int t, int n) { return kat::FeldmanLoad(t, n); }
};
struct Pedersen {
  static errors::Result<kat::Json> Entry(int t, int n) { return pedersen::ReportEntry(t, n); }
  static kat::HashLoad Load(int t, int n) { return kat::PedersenLoad(t, n); }
};

// The hash-only benchmarks take the floor as an argument: 0 reference, 1 fastest.
kat::HashFloor floorOf(int64_t arg) { return static_cast<kat::HashFloor>(arg); }

const kat::Case& caseOf(int64_t arg) { return kat::kCases[static_cast<std::size_t>(arg)]; }
std::string label(const kat::Case& c) {
  return "t=" + std::to_string(c.t) + " n=" + std::to_string(c.n);
}

template <class P>
void BM_RunEntry(benchmark::State& state) {
  const kat::Case& c = caseOf(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(P::Entry(c.t, c.n));
  state.SetLabel(label(c));
}
BENCHMARK_TEMPLATE(BM_RunEntry, Feldman)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RunEntry, Pedersen)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

template <class P>
void BM_HashOnly(benchmark::State& state) {
  const kat::Case& c = caseOf(state.range(0));
  const kat::HashLoad load = P::Load(c.t, c.n);
  for (auto _ : state) kat::RunHashLoad(load, floorOf(state.range(1)));
  state.SetLabel(label(c) + ", " + kat::HashFloorName(floorOf(state.range(1))));
}
BENCHMARK_TEMPLATE(BM_HashOnly, Feldman)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_HashOnly, Pedersen)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The whole plan, as the program runs it (without writing the report).
template <class P>
void BM_AllEntries(benchmark::State& state) {
  for (auto _ : state)
    for (const kat::Case& c : kat::kCases) benchmark::DoNotOptimize(P::Entry(c.t, c.n));
}
BENCHMARK_TEMPLATE(BM_AllEntries, Feldman)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AllEntries, Pedersen)->Unit(benchmark::kMillisecond);

template <class P>
void BM_AllHashOnly(benchmark::State& state) {
  for (auto _ : state)
    for (const kat::Case& c : kat::kCases)
      kat::RunHashLoad(P::Load(c.t, c.n), floorOf(state.range(0)));
}
BENCHMARK_TEMPLATE(BM_AllHashOnly, Feldman)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AllHashOnly, Pedersen)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dkgvec
