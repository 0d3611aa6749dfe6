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

bool detectFourLane() {
#if defined(DKGVEC_FORCE_PORTABLE) || !defined(__x86_64__)
  return false;
#else
  __builtin_cpu_init();  // may run before the constructors that would otherwise do it
  return __builtin_cpu_supports("avx2");
#endif
}

std::atomic<BlockPath>& activePath() {
  static std::atomic<BlockPath> path{FourLaneSupported() ? BlockPath::kFourLane
                                                         : BlockPath::kLibb2};
  return path;
}

void fourLaneBlocks(std::span<const uint8_t, 64> root, uint32_t first, std::size_t count,
                    uint8_t* out) {
  static const std::array<uint64_t, 8> params = detail::OutputBlockParams();
  uint64_t i = first;
  const uint64_t end = i + count;
  for (; i + 4 <= end; i += 4, out += 256) {
    const std::array<uint64_t, 4> w{word1Of(i), word1Of(i + 1), word1Of(i + 2), word1Of(i + 3)};
    detail::Blake2bFourLanes(params, w, root, std::span<uint8_t, 256>(out, 256));
  }
  if (i < end) {
    // One to three blocks left: a whole group into scratch, the lanes past the end unused.
    std::array<uint8_t, 256> tmp;
    const std::array<uint64_t, 4> w{word1Of(i), word1Of(i + 1), word1Of(i + 2), word1Of(i + 3)};
    detail::Blake2bFourLanes(params, w, root, tmp);
    std::memcpy(out, tmp.data(), static_cast<std::size_t>(64 * (end - i)));
  }
}

}  // namespace

bool FourLaneSupported() {
  static const bool supported = detectFourLane();
  return supported;
}

BlockPath ActiveBlockPath() { return activePath().load(std::memory_order_relaxed); }

BlockPath UseBlockPath(BlockPath path) {
  if (path == BlockPath::kFourLane && !FourLaneSupported())
    errors::Panic("blake2xb: the four-lane path is not supported here");
  return activePath().exchange(path);
}

void OutputBlocks(BlockPath path, std::span<const uint8_t, 64> root, uint32_t first,
                  std::size_t count, uint8_t* out) {
  if (count > (uint64_t{1} << 32) - first) errors::Panic("blake2xb: block index past 2^32 - 1");
  if (path == BlockPath::kFourLane) {
    if (!FourLaneSupported()) errors::Panic("blake2xb: the four-lane path is not supported here");
    fourLaneBlocks(root, first, count, out);
    return;
  }
  for (std::size_t k = 0; k < count; ++k)
    libb2Block(root, static_cast<uint32_t>(first + k), out + 64 * k);
}

namespace detail {
std::array<uint64_t, 8> OutputBlockParams() {
  // Digest length 64 (byte 0), key length, fanout and depth 0, leaf length 64 (bytes 4-7);
  // node depth 0 and inner length 64 (bytes 16, 17); salt and personalisation zero.
  return {uint64_t{64} | (uint64_t{64} << 32), word1Of(0), uint64_t{64} << 8, 0, 0, 0, 0, 0};
}
}  // namespace detail

}  // namespace dkgvec::sampling
