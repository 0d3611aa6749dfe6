// One polynomial of R = Z_Q[X]/(X^256 + 1) from each sampler, against the cost of generating
// the stream bytes it consumed. Each iteration times ReadNew (the reported time), then reads
// as many 1024-byte chunks from a second generator; "vs_stream" = sampler time / stream time
// (1 = the sampler adds nothing to BLAKE2Xb), "bytes_per_poly" = stream bytes per polynomial.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/ring/sampler_uniform.h"

namespace dkgvec::ring {
namespace {

constexpr uint64_t kQ = 0x1000000004A01;  // the programs' modulus

using Clock = std::chrono::steady_clock;

std::shared_ptr<const Ring> ringR() {
  const uint64_t q[] = {kQ};
  return std::make_shared<const Ring>(NewRing(256, q).value());
}

std::shared_ptr<sampling::KeyedPRNG> generator(uint8_t fill) {
  std::array<uint8_t, 32> key;
  key.fill(fill);
  return sampling::NewKeyedPRNG(key).value();
}

template <class S>
void runAgainstStream(benchmark::State& state, S& sampler, SamplerStats& stats) {
  auto stream = generator(0xEE);
  std::array<uint8_t, 1024> buf;
  Clock::duration tSampler{}, tStream{};
  uint64_t polys = 0;
  sampler.SetStats(&stats);
  for (auto _ : state) {
    const uint64_t before = stats.chunks;
    const auto t0 = Clock::now();
    Poly p = sampler.ReadNew();
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(p.Coeffs[0].data());
    for (uint64_t c = before; c < stats.chunks; ++c) {
      stream->Read(buf);
      benchmark::DoNotOptimize(buf.data());
    }
    const auto t2 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    tSampler += t1 - t0;
    tStream += t2 - t1;
    ++polys;
  }
  sampler.SetStats(nullptr);
  state.counters["vs_stream"] = std::chrono::duration<double>(tSampler).count() /
                                std::chrono::duration<double>(tStream).count();
  state.counters["bytes_per_poly"] =
      static_cast<double>(stats.chunks) * 1024.0 / static_cast<double>(polys);
}

void BM_UniformPolyOfR(benchmark::State& state) {
  UniformSampler sampler(generator(0), ringR());
  SamplerStats stats;
  runAgainstStream(state, sampler, stats);
}
BENCHMARK(BM_UniformPolyOfR)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_GaussianPolyOfR(benchmark::State& state) {
  // The protocols' secret distribution: Bound = 2 Sigma.
  GaussianSampler sampler(generator(1), ringR(),
                          DiscreteGaussian{6.108187070284607, 12.216374140569213}, false);
  SamplerStats stats;
  runAgainstStream(state, sampler, stats);
}
BENCHMARK(BM_GaussianPolyOfR)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
}  // namespace dkgvec::ring
