#pragma once

// Output blocks of the BLAKE2Xb stream (BLAKE2X, 2016): block i is BLAKE2b-512 of the 64-byte
// root under the output parameter block with node offset i, so the blocks are independent of
// each other. Where the processor has AVX-512F they are computed eight at a time, where it has
// AVX2 four at a time, one per 64-bit lane; elsewhere, and in builds configured with
// DKGVEC_FORCE_PORTABLE, libb2 computes them one at a time. Builds configured with
// DKGVEC_NO_AVX512 never take eight lanes. Every path gives the same bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace dkgvec::sampling {

enum class BlockPath { kLibb2, kFourLane, kEightLane };

// "libb2", "four lanes (AVX2)", "eight lanes (AVX-512F)".
const char* BlockPathName(BlockPath path);

// BLAKE2Xb's XOF digest length for a stream whose length is not fixed in advance.
inline constexpr uint64_t kOpenXofLength = 0xFFFFFFFF;

// Whether this process can take kFourLane: the build allows it and the processor has AVX2.
bool FourLaneSupported();
// Whether this process can take kEightLane: the build allows it and the processor has AVX-512F.
bool EightLaneSupported();
// Whether `path` is supported here (kLibb2 always is).
bool BlockPathSupported(BlockPath path);

// The path that KeyedPRNG takes: the fastest supported one (eight lanes, then four, then libb2),
// unless UseBlockPath chose otherwise.
BlockPath ActiveBlockPath();

// Switches every KeyedPRNG of the process to `path`, for tests that run both paths; a path that
// is not supported stops the program. Returns the previous path.
BlockPath UseBlockPath(BlockPath path);

// Blocks first .. first + count - 1 of the stream over root, 64 bytes each, into out.
// Requires first + count <= 2^32 and a supported path; either fault stops the program.
void OutputBlocks(BlockPath path, std::span<const uint8_t, 64> root, uint32_t first,
                  std::size_t count, uint8_t* out);

namespace detail {
// The eight little-endian words of an output block's parameter block, with node offset 0.
std::array<uint64_t, 8> OutputBlockParams();

// BLAKE2b-512 of one 64-byte message under four parameter blocks that are `params` except for
// word 1 (bytes 8-15: the node offset, and in BLAKE2X the XOF digest length in its high half),
// which is word1[l] for lane l. Lane l's digest goes to out[64*l .. 64*l + 63]. Only where
// FourLaneSupported(); elsewhere it stops the program.
void Blake2bFourLanes(const std::array<uint64_t, 8>& params, const std::array<uint64_t, 4>& word1,
                      std::span<const uint8_t, 64> msg, std::span<uint8_t, 256> out);
// The same with eight parameter blocks, lane l's digest at out[64*l ..]. Only where
// EightLaneSupported(); elsewhere it stops the program.
void Blake2bEightLanes(const std::array<uint64_t, 8>& params, const std::array<uint64_t, 8>& word1,
                       std::span<const uint8_t, 64> msg, std::span<uint8_t, 512> out);
}  // namespace detail

}  // namespace dkgvec::sampling
