// Transforms, coefficient-wise kernels and ring construction for N = 256 over Q. Each benchmark
// also reports its time as a multiple of the baseline below (x_baseline), measured in the same
// run, so that figures from different machines can be compared; transforms also report
// ns_per_butterfly (N/2 * log2 N = 1024 butterflies). Run the baseline first (it is registered
// first, so it is unless a filter excludes it).

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "ringlib/ring/modq_path.h"
#include "ringlib/ring/modular_reduction.h"
#include "ringlib/ring/ring.h"

namespace dkgvec::ring {
namespace {

// The programs' ring; the benchmarks sit below testing/ and so keep their own.
constexpr uint64_t kQ = 0x1000000004A01;

const Ring& RingQ() {
  static const Ring r = std::move(NewRing(256, std::vector<uint64_t>{kQ})).value();
  return r;
}

constexpr std::size_t kN = 256;
constexpr double kButterflies = 1024;

double g_baselineNs = 0;  // ns per iteration of the MRedLazy baseline, 0 until it has run

std::vector<uint64_t> randomRow(uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<uint64_t> v(kN);
  for (uint64_t& w : v) w = rng() % kQ;
  return v;
}

Poly randomPoly(uint64_t seed) {
  Poly p = RingQ().NewPoly();
  const std::vector<uint64_t> v = randomRow(seed);
  std::copy(v.begin(), v.end(), p.Coeffs[0].begin());
  return p;
}

// Runs body once per iteration and sets the counters from the wall time of the whole loop.
template <class F>
void measure(benchmark::State& state, F&& body, double butterflies = 0) {
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const auto t1 = std::chrono::steady_clock::now();
  const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() /
                    static_cast<double>(state.iterations());
  if (g_baselineNs > 0) state.counters["x_baseline"] = ns / g_baselineNs;
  if (butterflies > 0) state.counters["ns_per_butterfly"] = ns / butterflies;
}

// 1024 independent lazy Montgomery products, the multiplication content of one transform.
void BM_Baseline_MRedLazy1024(benchmark::State& state) {
  std::vector<uint64_t> x = randomRow(1);
  const std::vector<uint64_t> w = RingQ().SubRings[0].Table().RootsForward;
  const uint64_t mred = RingQ().SubRings[0].MRedConstant;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Blocks of eight, like the kernels: a one-product loop body varies by a third with its
    // code alignment.
    for (int pass = 0; pass < 4; ++pass)
      for (std::size_t i = 0; i < kN; i += 8)
        for (std::size_t k = i; k < i + 8; ++k) x[k] = MRedLazy(x[k], w[k], kQ, mred);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  const auto t1 = std::chrono::steady_clock::now();
  g_baselineNs = std::chrono::duration<double, std::nano>(t1 - t0).count() /
                 static_cast<double>(state.iterations());
  state.counters["ns_per_product"] = g_baselineNs / kButterflies;
}
BENCHMARK(BM_Baseline_MRedLazy1024);

// 1024 multiply-accumulates of 128-bit products, a second yardstick.
void BM_MulAcc1024(benchmark::State& state) {
  const std::vector<uint64_t> a = randomRow(2), b = randomRow(3);
  measure(state, [&] {
    u128 acc = 0;
    for (int pass = 0; pass < 4; ++pass)
      for (std::size_t i = 0; i < kN; ++i) acc += u128{a[i]} * b[(i + pass) & (kN - 1)];
    benchmark::DoNotOptimize(acc);
  });
}
BENCHMARK(BM_MulAcc1024);

void BM_Forward(benchmark::State& state) {
  const SubRing& s = RingQ().SubRings[0];
  std::vector<uint64_t> row = randomRow(4);
  measure(
      state,
      [&] {
        s.NTT(row, row);
        benchmark::DoNotOptimize(row.data());
        benchmark::ClobberMemory();
      },
      kButterflies);
}
BENCHMARK(BM_Forward);

void BM_Inverse(benchmark::State& state) {
  const SubRing& s = RingQ().SubRings[0];
  std::vector<uint64_t> row = randomRow(5);
  measure(
      state,
      [&] {
        s.INTT(row, row);
        benchmark::DoNotOptimize(row.data());
        benchmark::ClobberMemory();
      },
      kButterflies);
}
BENCHMARK(BM_Inverse);

// Inverse against forward in alternating batches of 64 transforms, so that clock changes and
// cache state affect both alike; "ratio" = inverse time / forward time.
void BM_InverseVsForward(benchmark::State& state) {
  const SubRing& s = RingQ().SubRings[0];
  std::vector<uint64_t> row = randomRow(11);
  std::chrono::steady_clock::duration tFwd{}, tInv{};
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 64; ++i) {
      s.NTT(row, row);
      benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < 64; ++i) {
      s.INTT(row, row);
      benchmark::ClobberMemory();
    }
    const auto t2 = std::chrono::steady_clock::now();
    tFwd += t1 - t0;
    tInv += t2 - t1;
  }
  const double n = 64.0 * static_cast<double>(state.iterations());
  state.counters["forward_ns"] = std::chrono::duration<double, std::nano>(tFwd).count() / n;
  state.counters["inverse_ns"] = std::chrono::duration<double, std::nano>(tInv).count() / n;
  state.counters["ratio"] =
      std::chrono::duration<double>(tInv).count() / std::chrono::duration<double>(tFwd).count();
}
BENCHMARK(BM_InverseVsForward)->Unit(benchmark::kMicrosecond);

// The transforms on a faster path against the scalar kernels, in alternating batches of 64;
// "ratio" = faster time / scalar time. Skipped where the processor lacks the path's
// instructions.
void fastVsScalar(benchmark::State& state, ModQPath fast, bool forward) {
  if (fast == ModQPath::kIfma ? !IfmaSupported() : !Avx2FmaSupported()) {
    state.SkipWithError(fast == ModQPath::kIfma
                            ? "no AVX-512 IFMA here, or a build with DKGVEC_FORCE_PORTABLE or "
                              "DKGVEC_NO_AVX512"
                            : "no AVX2 and FMA here, or a build with DKGVEC_FORCE_PORTABLE");
    return;
  }
  const SubRing& s = RingQ().SubRings[0];
  std::vector<uint64_t> row = randomRow(12);
  const ModQPath previous = ActiveModQPath();
  std::chrono::steady_clock::duration t[2]{};
  for (auto _ : state)
    for (ModQPath path : {ModQPath::kScalar, fast}) {
      UseModQPath(path);
      const auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < 64; ++i) {
        if (forward)
          s.NTT(row, row);
        else
          s.INTT(row, row);
        benchmark::ClobberMemory();
      }
      t[path == fast] += std::chrono::steady_clock::now() - t0;
    }
  UseModQPath(previous);
  const double n = 64.0 * static_cast<double>(state.iterations());
  state.counters["scalar_ns"] = std::chrono::duration<double, std::nano>(t[0]).count() / n;
  state.counters["fast_ns"] = std::chrono::duration<double, std::nano>(t[1]).count() / n;
  state.counters["ratio"] =
      std::chrono::duration<double>(t[1]).count() / std::chrono::duration<double>(t[0]).count();
  state.SetLabel(forward ? "forward" : "inverse");
}

// Argument 0: forward, 1: inverse.
void BM_IfmaVsScalar(benchmark::State& state) {
  fastVsScalar(state, ModQPath::kIfma, state.range(0) == 0);
}
BENCHMARK(BM_IfmaVsScalar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Avx2FmaVsScalar(benchmark::State& state) {
  fastVsScalar(state, ModQPath::kAvx2Fma, state.range(0) == 0);
}
BENCHMARK(BM_Avx2FmaVsScalar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The ring-level call the protocols make, for the cost of the level loop and operand checks.
void BM_RingNTT(benchmark::State& state) {
  Poly p = randomPoly(6);
  measure(
      state,
      [&] {
        RingQ().NTT(p, p);
        benchmark::ClobberMemory();
      },
      kButterflies);
}
BENCHMARK(BM_RingNTT);

void BM_MulCoeffsMontgomeryThenAdd(benchmark::State& state) {
  Poly a = randomPoly(7), b = randomPoly(8), acc = randomPoly(9);
  measure(state, [&] {
    RingQ().MulCoeffsMontgomeryThenAdd(a, b, acc);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_MulCoeffsMontgomeryThenAdd);

void BM_MForm(benchmark::State& state) {
  Poly a = randomPoly(10), out = RingQ().NewPoly();
  measure(state, [&] {
    RingQ().MForm(a, out);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_MForm);

void BM_NewRing(benchmark::State& state) {
  const std::vector<uint64_t> chain{kQ};
  measure(state, [&] {
    errors::Result<Ring> r = NewRing(256, chain);
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_NewRing)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dkgvec::ring
