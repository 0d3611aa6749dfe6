// KeyedPRNG stream throughput against the bare cost of its BLAKE2b output blocks in libb2, on
// each way of computing the blocks (argument 0: libb2, 1: four lanes, 3: eight lanes), and the
// lane blocks alone, without the generator around them (argument 2: four lanes, 4: eight). Both
// sides are timed in alternating batches within one run, so that clock changes and cache state
// affect them alike. The reported time is that of 64 reads of 1024 bytes; "ratio" = throughput /
// libb2 throughput (1 = no overhead on the libb2 path; the four-lane path's gain per block).

#include <benchmark/benchmark.h>
#include <blake2.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>

#include "ringlib/utils/sampling/blake2xb_blocks.h"
#include "ringlib/utils/sampling/keyed_prng.h"

namespace dkgvec {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 1024;  // the samplers' read size
constexpr std::size_t kBatch = 64;    // chunks per timed batch of each side

// The baseline: BLAKE2Xb output blocks of a fixed root, one init_param + update + final each.
struct RawBlocks {
  std::array<uint8_t, 64> root{};
  uint32_t next = 0;

  void fill(uint8_t* out, std::size_t n) {
    for (std::size_t off = 0; off < n; off += 64) {
      blake2b_param p;
      std::memset(&p, 0, sizeof(p));
      p.digest_length = 64;
      p.leaf_length = 64;
      p.node_offset = uint64_t{next++} | (uint64_t{0xFFFFFFFF} << 32);
      p.inner_length = 64;
      blake2b_state s;
      blake2b_init_param(&s, &p);
      blake2b_update(&s, root.data(), root.size());
      blake2b_final(&s, out + off, 64);
    }
  }
};

void BM_KeyedPRNGVsLibb2(benchmark::State& state) {
  const int64_t arg = state.range(0);
  const bool bare = arg == 2 || arg == 4;
  const auto path = arg == 0   ? sampling::BlockPath::kLibb2
                    : arg >= 3 ? sampling::BlockPath::kEightLane
                               : sampling::BlockPath::kFourLane;
  if (!sampling::BlockPathSupported(path)) {
    state.SkipWithError(
        (std::string(sampling::BlockPathName(path)) + ": not supported here").c_str());
    return;
  }
  state.SetLabel(std::string(sampling::BlockPathName(path)) + (bare ? ", blocks alone" : ""));
  const sampling::BlockPath previous = sampling::UseBlockPath(path);
  const std::array<uint8_t, 32> key{};
  auto g = sampling::NewKeyedPRNG(key).value();
  RawBlocks raw;
  std::array<uint8_t, kChunk> buf;
  Clock::duration tPrng{}, tRaw{};
  uint64_t bytes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < kBatch; ++i) {
      if (bare)
        sampling::OutputBlocks(path, raw.root, raw.next, kChunk / 64, buf.data());
      else
        g->Read(buf);
      benchmark::DoNotOptimize(buf.data());
    }
    const auto t1 = Clock::now();
    for (std::size_t i = 0; i < kBatch; ++i) {
      raw.fill(buf.data(), buf.size());
      benchmark::DoNotOptimize(buf.data());
    }
    const auto t2 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    tPrng += t1 - t0;
    tRaw += t2 - t1;
    bytes += kBatch * kChunk;
    // Stay far from the end of the stream, and from the 32-bit block index of the baseline.
    if (bytes % (uint64_t{1} << 30) == 0) g->Reset(), raw.next = 0;
  }
  const double sPrng = std::chrono::duration<double>(tPrng).count();
  const double sRaw = std::chrono::duration<double>(tRaw).count();
  state.counters["keyed_MBps"] = static_cast<double>(bytes) / sPrng / 1e6;
  state.counters["libb2_MBps"] = static_cast<double>(bytes) / sRaw / 1e6;
  state.counters["ratio"] = sRaw / sPrng;
  sampling::UseBlockPath(previous);
}
BENCHMARK(BM_KeyedPRNGVsLibb2)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->UseManualTime();

}  // namespace
}  // namespace dkgvec
