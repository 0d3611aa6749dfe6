#include "ringlib/utils/sampling/blake2xb_blocks.h"

#include <blake2.h>

#include <atomic>
#include <cstring>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::sampling {

namespace {

// Parameter word 1 of output block i: node offset i (bytes 8-11), XOF digest length (12-15).
inline uint64_t word1Of(uint64_t i) { return (i & 0xFFFFFFFF) | (kOpenXofLength << 32); }

void libb2Block(std::span<const uint8_t, 64> root, uint32_t index, uint8_t* out) {
  blake2b_param p;
  std::memset(&p, 0, sizeof(p));
  p.digest_length = 64;
  p.leaf_length = 64;
  p.node_offset = word1Of(index);  // libb2 keeps bytes 8-15 in one little-endian word
  p.inner_length = 64;
  blake2b_state s;
  if (blake2b_init_param(&s, &p) != 0)
    errors::Panic("blake2b: cannot initialise the parameter block");
  blake2b_update(&s, root.data(), root.size());
  blake2b_final(&s, out, 64);
}

bool detect(const char* feature) {
#if defined(DKGVEC_FORCE_PORTABLE) || !defined(__x86_64__)
  (void)feature;
  return false;
#else
  __builtin_cpu_init();  // may run before the constructors that would otherwise do it
  // __builtin_cpu_supports takes only literal names.
  if (std::strcmp(feature, "avx2") == 0) return __builtin_cpu_supports("avx2");
#if defined(DKGVEC_NO_AVX512)
  return false;  // four lanes at most, as on a processor with AVX2 but without AVX-512
#else
  return __builtin_cpu_supports("avx512f");
#endif
#endif
}

BlockPath fastestPath() {
  if (EightLaneSupported()) return BlockPath::kEightLane;
  return FourLaneSupported() ? BlockPath::kFourLane : BlockPath::kLibb2;
}

std::atomic<BlockPath>& activePath() {
  static std::atomic<BlockPath> path{fastestPath()};
  return path;
}

// Blocks in groups of L lanes through kernel(params, word1, root, out); a last group of fewer
// blocks goes through scratch, its lanes past the end unused.
template <std::size_t L, class Kernel>
void laneBlocks(std::span<const uint8_t, 64> root, uint32_t first, std::size_t count, uint8_t* out,
                Kernel kernel) {
  static const std::array<uint64_t, 8> params = detail::OutputBlockParams();
  uint64_t i = first;
  const uint64_t end = i + count;
  std::array<uint64_t, L> w;
  for (; i + L <= end; i += L, out += 64 * L) {
    for (std::size_t l = 0; l < L; ++l) w[l] = word1Of(i + l);
    kernel(params, w, root, std::span<uint8_t, 64 * L>(out, 64 * L));
  }
  if (i < end) {
    std::array<uint8_t, 64 * L> tmp;
    for (std::size_t l = 0; l < L; ++l) w[l] = word1Of(i + l);
    kernel(params, w, root, tmp);
    std::memcpy(out, tmp.data(), static_cast<std::size_t>(64 * (end - i)));
  }
}

}  // namespace

const char* BlockPathName(BlockPath path) {
  switch (path) {
    case BlockPath::kFourLane:
      return "four lanes (AVX2)";
    case BlockPath::kEightLane:
      return "eight lanes (AVX-512F)";
    default:
      return "libb2";
  }
}

bool FourLaneSupported() {
  static const bool supported = detect("avx2");
  return supported;
}

bool EightLaneSupported() {
  static const bool supported = detect("avx512f");
  return supported;
}

bool BlockPathSupported(BlockPath path) {
  switch (path) {
    case BlockPath::kFourLane:
      return FourLaneSupported();
    case BlockPath::kEightLane:
      return EightLaneSupported();
    default:
      return true;
  }
}

BlockPath ActiveBlockPath() { return activePath().load(std::memory_order_relaxed); }

namespace {
void requireSupported(BlockPath path) {
  if (!BlockPathSupported(path))
    errors::Panic(
        errors::Sprintf("blake2xb: the path %s is not supported here", BlockPathName(path)));
}
}  // namespace

BlockPath UseBlockPath(BlockPath path) {
  requireSupported(path);
  return activePath().exchange(path);
}

void OutputBlocks(BlockPath path, std::span<const uint8_t, 64> root, uint32_t first,
                  std::size_t count, uint8_t* out) {
  if (count > (uint64_t{1} << 32) - first) errors::Panic("blake2xb: block index past 2^32 - 1");
  requireSupported(path);
  switch (path) {
    case BlockPath::kEightLane:
      laneBlocks<8>(root, first, count, out, detail::Blake2bEightLanes);
      return;
    case BlockPath::kFourLane:
      laneBlocks<4>(root, first, count, out, detail::Blake2bFourLanes);
      return;
    default:
      for (std::size_t k = 0; k < count; ++k)
        libb2Block(root, static_cast<uint32_t>(first + k), out + 64 * k);
  }
}

namespace detail {
std::array<uint64_t, 8> OutputBlockParams() {
  // Digest length 64 (byte 0), key length, fanout and depth 0, leaf length 64 (bytes 4-7);
  // node depth 0 and inner length 64 (bytes 16, 17); salt and personalisation zero.
  return {uint64_t{64} | (uint64_t{64} << 32), word1Of(0), uint64_t{64} << 8, 0, 0, 0, 0, 0};
}
}  // namespace detail

}  // namespace dkgvec::sampling
