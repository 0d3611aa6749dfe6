// The round-2 check's Horner evaluation over one sender's commitments (t = 63 vectors of 8
// polynomials, as at n = 64), with the commitments hot in cache and with them streamed from
// memory: 64 senders' worth, more than the last-level cache holds, as one receiver's round 2
// walks them. The ratio of the two is what any cache-friendlier order could save.

#include <benchmark/benchmark.h>

#include <mutex>
#include <random>
#include <vector>

#include "protocols/utils/coeffs.h"
#include "protocols/utils/horner.h"
#include "ringlib/ring/modq_path.h"
#include "testing/ring_q.h"

namespace dkgvec::protocols::utils {
namespace {

using testutil::kQ;
using testutil::RingQ;

// Uniform reduced words, as commitments in NTT form hold.
std::vector<PolyVector> commitments(std::size_t t, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<PolyVector> C;
  for (std::size_t k = 0; k < t; ++k) {
    PolyVector v = zeroVector(RingQ(), 8);
    for (std::size_t l = 0; l < 8; ++l)
      for (uint64_t& w : v[l].Coeffs[0]) w = rng() % kQ;
    C.push_back(v);
  }
  return C;
}

// The commitments of `senders` senders, built once and shared by every benchmark thread.
const std::vector<std::vector<PolyVector>>& sendersOf(std::size_t senders) {
  static std::vector<std::vector<std::vector<PolyVector>>> made(65);
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  if (made[senders].empty())
    for (std::size_t s = 0; s < senders; ++s) made[senders].push_back(commitments(63, s));
  return made[senders];
}

// Arguments: the number of senders cycled through (1: hot; 64: 66 MB, streamed), and whether
// the threads walk them in step (0: all start at sender 0, as concurrent receivers do, so one
// thread's misses fill the shared cache for the others) or each from another sender (1).
void BM_HornerEvalNTT63(benchmark::State& state) {
  const auto senders = static_cast<std::size_t>(state.range(0));
  const std::vector<std::vector<PolyVector>>& all = sendersOf(senders);
  const bignum::Int q = bignum::NewInt(kQ);
  const bignum::Int x = bignum::NewInt(33);
  std::size_t s =
      state.range(1) == 0 ? 0 : (static_cast<std::size_t>(state.thread_index()) * 8) % senders;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hornerEvalNTT(RingQ(), all[s], x, q, 8));
    s = s + 1 == senders ? 0 : s + 1;
  }
  state.SetLabel(senders == 1          ? "hot"
                 : state.range(1) == 0 ? "streamed, in step"
                                       : "streamed, apart");
}
BENCHMARK(BM_HornerEvalNTT63)->Args({1, 0})->Args({64, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HornerEvalNTT63)
    ->Args({1, 0})
    ->Args({64, 0})
    ->Args({64, 1})
    ->Threads(8)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// One sender's commitments at the 32 points of a group of receivers in one pass, as the entry
// runs evaluate them, on the scalar kernel (argument 0), the IFMA one (1) and the AVX2 FMA one
// (2), each skipped where the processor lacks it.
void BM_HornerEvalNTTPoints63(benchmark::State& state) {
  const auto path = static_cast<ring::ModQPath>(state.range(0));
  if ((path == ring::ModQPath::kIfma && !ring::IfmaSupported()) ||
      (path == ring::ModQPath::kAvx2Fma && !ring::Avx2FmaSupported())) {
    state.SkipWithError("this processor lacks the path's instructions, or the build leaves it out");
    return;
  }
  const ring::ModQPath before = ring::UseModQPath(path);
  const std::vector<PolyVector>& C = sendersOf(1)[0];
  std::vector<uint64_t> xs;
  for (uint64_t x = 1; x <= 32; ++x) xs.push_back(x);
  std::vector<PolyVector> out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hornerEvalNTTPoints(RingQ(), C, xs, 8, out));
    benchmark::ClobberMemory();
  }
  ring::UseModQPath(before);
  state.SetLabel(ring::ModQPathName(path));
}
BENCHMARK(BM_HornerEvalNTTPoints63)
    ->Arg(static_cast<int>(ring::ModQPath::kScalar))
    ->Arg(static_cast<int>(ring::ModQPath::kIfma))
    ->Arg(static_cast<int>(ring::ModQPath::kAvx2Fma))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dkgvec::protocols::utils
