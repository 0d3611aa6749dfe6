// The 8x7 matrix-vector product of the protocols against the chain of ring-level calls it
// replaces (MulCoeffsMontgomeryThenAdd for every column, in order), in the same run;
// "x_chain" = product time / chain time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "protocols/utils/utils.h"
#include "ringlib/ring/modq_path.h"
#include "testing/ring_q.h"

namespace dkgvec::protocols::utils {
namespace {

using testutil::kQ;
using testutil::RingQ;

PolyVector randomVector(std::mt19937_64& rng, std::size_t n) {
  PolyVector v;
  for (std::size_t i = 0; i < n; ++i) {
    ring::Poly p = RingQ().NewPoly();
    for (uint64_t& c : p.At(0)) c = rng() % kQ;
    v.PushBack(p);
  }
  return v;
}

double g_chainNs = 0;  // ns per chain, 0 until that benchmark has run

// Runs product(m, v, out) on random operands and returns ns per call.
template <class F>
double timeProduct(benchmark::State& state, F&& product) {
  std::mt19937_64 rng(1);
  PolyMatrix m;
  for (int i = 0; i < 8; ++i) m.PushBack(randomVector(rng, 7));
  const PolyVector v = randomVector(rng, 7);
  PolyVector out = randomVector(rng, 8);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    product(m, v, out);
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
         static_cast<double>(state.iterations());
}

void BM_MulCoeffsChain8x7(benchmark::State& state) {
  g_chainNs = timeProduct(state, [](const PolyMatrix& m, const PolyVector& v, PolyVector& out) {
    for (std::size_t i = 0; i < 8; ++i)
      for (std::size_t j = 0; j < 7; ++j) RingQ().MulCoeffsMontgomeryThenAdd(m[i][j], v[j], out[i]);
  });
}
BENCHMARK(BM_MulCoeffsChain8x7)->Unit(benchmark::kMicrosecond);

void BM_MatrixVectorMul8x7(benchmark::State& state) {
  const double ns =
      timeProduct(state, [](const PolyMatrix& m, const PolyVector& v, PolyVector& out) {
        MatrixVectorMul(RingQ(), m, v, out);
      });
  if (g_chainNs > 0) state.counters["x_chain"] = ns / g_chainNs;
}
BENCHMARK(BM_MatrixVectorMul8x7)->Unit(benchmark::kMicrosecond);

// The product on a faster kernel against the scalar fused kernel, in alternating batches of 16
// calls; "ratio" = faster time / scalar time. Skipped where the processor lacks the kernel's
// instructions.
void productFastVsScalar(benchmark::State& state, ring::ModQPath fast) {
  if (fast == ring::ModQPath::kIfma ? !ring::IfmaSupported() : !ring::Avx2FmaSupported()) {
    state.SkipWithError(fast == ring::ModQPath::kIfma
                            ? "no AVX-512 IFMA here, or a build with DKGVEC_FORCE_PORTABLE "
                              "or DKGVEC_NO_AVX512"
                            : "no AVX2 and FMA here, or a build with DKGVEC_FORCE_PORTABLE");
    return;
  }
  std::mt19937_64 rng(2);
  PolyMatrix m;
  for (int i = 0; i < 8; ++i) m.PushBack(randomVector(rng, 7));
  const PolyVector v = randomVector(rng, 7);
  const ring::ModQPath previous = ring::ActiveModQPath();
  std::chrono::steady_clock::duration t[2]{};
  for (auto _ : state)
    for (ring::ModQPath path : {ring::ModQPath::kScalar, fast}) {
      ring::UseModQPath(path);
      PolyVector out = randomVector(rng, 8);
      const auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < 16; ++i) {
        MatrixVectorMul(RingQ(), m, v, out);
        benchmark::ClobberMemory();
      }
      t[path == fast] += std::chrono::steady_clock::now() - t0;
    }
  ring::UseModQPath(previous);
  state.counters["ratio"] =
      std::chrono::duration<double>(t[1]).count() / std::chrono::duration<double>(t[0]).count();
}

void BM_MatrixVectorMul8x7IfmaVsScalar(benchmark::State& state) {
  productFastVsScalar(state, ring::ModQPath::kIfma);
}
BENCHMARK(BM_MatrixVectorMul8x7IfmaVsScalar)->Unit(benchmark::kMicrosecond);

void BM_MatrixVectorMul8x7Avx2FmaVsScalar(benchmark::State& state) {
  productFastVsScalar(state, ring::ModQPath::kAvx2Fma);
}
BENCHMARK(BM_MatrixVectorMul8x7Avx2FmaVsScalar)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dkgvec::protocols::utils
