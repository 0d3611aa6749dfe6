// The stream's output blocks on both paths against libb2 driven block by block from the
// parameter block, and the four-lane compression alone on parameter blocks of every kind.

#include "ringlib/utils/sampling/blake2xb_blocks.h"

#include <blake2.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ringlib/utils/sampling/testing_block_paths.h"

namespace dkgvec::sampling {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::BlockPathTest;

// BLAKE2b-512 of a 64-byte message through libb2's own parameter handling.
Bytes libb2Hash(const blake2b_param& p, const uint8_t* msg) {
  blake2b_state s;
  EXPECT_EQ(blake2b_init_param(&s, &p), 0);
  blake2b_update(&s, msg, 64);
  Bytes out(64);
  blake2b_final(&s, out.data(), out.size());
  return out;
}

blake2b_param outputParams(uint64_t nodeOffset) {
  blake2b_param p;
  std::memset(&p, 0, sizeof(p));
  p.digest_length = 64;
  p.leaf_length = 64;
  p.node_offset = nodeOffset;
  p.inner_length = 64;
  return p;
}

// A root from a random key of 0 to 64 bytes: keyed BLAKE2b-512 of the empty message.
Bytes randomRoot(std::mt19937_64& rng) {
  Bytes key(rng() % 65);
  for (uint8_t& b : key) b = static_cast<uint8_t>(rng());
  Bytes root(64);
  EXPECT_EQ(blake2b(root.data(), nullptr, key.data(), 64, 0, key.size()), 0);
  return root;
}

class OutputBlocksTest : public BlockPathTest {};

// A few thousand streams, each read from a random start for 1 to 17 blocks, so that every
// remainder of a group of four and of eight occurs; starts near 0, anywhere, and near the last
// block 2^32 - 1.
TEST_P(OutputBlocksTest, EveryBlockEqualsLibb2) {
  std::mt19937_64 rng(19);
  for (int stream = 0; stream < 3000; ++stream) {
    const Bytes root = randomRoot(rng);
    const uint64_t count = 1 + rng() % 17;
    const uint64_t span = (uint64_t{1} << 32) - count + 1;  // starts with first + count <= 2^32
    const uint64_t first = stream % 3 == 0   ? rng() % 64
                           : stream % 3 == 1 ? rng() % span
                                             : span - 1 - rng() % 64;
    Bytes got(64 * count);
    OutputBlocks(GetParam(), std::span<const uint8_t, 64>(root.data(), 64),
                 static_cast<uint32_t>(first), count, got.data());
    for (uint64_t k = 0; k < count; ++k) {
      const Bytes want =
          libb2Hash(outputParams((first + k) | (uint64_t{0xFFFFFFFF} << 32)), root.data());
      ASSERT_EQ(Bytes(got.begin() + static_cast<std::ptrdiff_t>(64 * k),
                      got.begin() + static_cast<std::ptrdiff_t>(64 * (k + 1))),
                want)
          << "stream " << stream << ", block " << first + k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, OutputBlocksTest, ::testing::ValuesIn(testing::kBlockPaths),
                         testing::BlockPathName);

// The lane compressions by themselves: node offsets as the full 64-bit field of plain BLAKE2b,
// across 0 and 2^32 (where a carry out of the low half would show), with random salt and
// personalisation and random messages, each lane against libb2. Lanes lanes at a time.
template <std::size_t Lanes, class Kernel>
void expectLanesEqualLibb2(Kernel kernel) {
  std::mt19937_64 rng(32);
  const uint64_t starts[] = {0,
                             1,
                             0xFFFFFFF0,
                             0xFFFFFFFC,
                             0xFFFFFFFE,
                             0xFFFFFFFA,
                             uint64_t{1} << 32,
                             (uint64_t{1} << 32) + 13,
                             ~uint64_t{0} - 7};
  for (uint64_t start : starts)
    for (int trial = 0; trial < 8; ++trial) {
      blake2b_param p = outputParams(0);
      for (uint8_t& b : p.salt) b = trial % 2 ? static_cast<uint8_t>(rng()) : 0;
      for (uint8_t& b : p.personal) b = trial % 2 ? static_cast<uint8_t>(rng()) : 0;
      p.node_depth = static_cast<uint8_t>(trial);
      std::array<uint64_t, 8> words;
      std::memcpy(words.data(), &p, sizeof(words));
      Bytes msg(64);
      for (uint8_t& b : msg) b = static_cast<uint8_t>(rng());
      std::array<uint64_t, Lanes> word1;
      for (std::size_t l = 0; l < Lanes; ++l) word1[l] = start + l;
      std::array<uint8_t, 64 * Lanes> got;
      kernel(words, word1, std::span<const uint8_t, 64>(msg.data(), 64), got);
      for (std::size_t l = 0; l < Lanes; ++l) {
        p.node_offset = word1[l];
        EXPECT_EQ(Bytes(got.begin() + 64 * l, got.begin() + 64 * (l + 1)), libb2Hash(p, msg.data()))
            << Lanes << " lanes, node offset " << word1[l] << ", trial " << trial;
      }
    }
}

TEST(Blake2bLanesTest, FourLanesEqualLibb2AcrossTheNodeOffsetField) {
  if (!FourLaneSupported()) GTEST_SKIP() << testing::UnsupportedReason(BlockPath::kFourLane);
  expectLanesEqualLibb2<4>(detail::Blake2bFourLanes);
}

TEST(Blake2bLanesTest, EightLanesEqualLibb2AcrossTheNodeOffsetField) {
  if (!EightLaneSupported()) GTEST_SKIP() << testing::UnsupportedReason(BlockPath::kEightLane);
  expectLanesEqualLibb2<8>(detail::Blake2bEightLanes);
}

// The eight-lane kernel against two calls of the four-lane one, on the stream's own parameter
// block over many roots and node offsets.
TEST(Blake2bLanesTest, EightLanesEqualTwoGroupsOfFour) {
  for (BlockPath path : {BlockPath::kFourLane, BlockPath::kEightLane})
    if (!BlockPathSupported(path)) GTEST_SKIP() << testing::UnsupportedReason(path);
  std::mt19937_64 rng(8);
  const std::array<uint64_t, 8> params = detail::OutputBlockParams();
  for (int trial = 0; trial < 2000; ++trial) {
    const Bytes root = randomRoot(rng);
    const std::span<const uint8_t, 64> msg(root.data(), 64);
    std::array<uint64_t, 8> word1;
    const uint64_t start = rng();
    for (std::size_t l = 0; l < 8; ++l) word1[l] = start + l * (trial % 3);
    std::array<uint8_t, 512> eight;
    detail::Blake2bEightLanes(params, word1, msg, eight);
    std::array<uint8_t, 512> four;
    for (std::size_t half = 0; half < 2; ++half)
      detail::Blake2bFourLanes(
          params, {word1[4 * half], word1[4 * half + 1], word1[4 * half + 2], word1[4 * half + 3]},
          msg, std::span<uint8_t, 256>(four.data() + 256 * half, 256));
    ASSERT_EQ(eight, four) << "trial " << trial;
  }
}

// Cross-check of the constant parameter words with libb2's own layout.
TEST(Blake2bFourLanesTest, OutputBlockParamsAreLibb2sParameterBlock) {
  const blake2b_param p = outputParams(uint64_t{0xFFFFFFFF} << 32);
  std::array<uint64_t, 8> words;
  static_assert(sizeof(p) == sizeof(words));
  std::memcpy(words.data(), &p, sizeof(words));
  EXPECT_EQ(detail::OutputBlockParams(), words);
}

}  // namespace
}  // namespace dkgvec::sampling
