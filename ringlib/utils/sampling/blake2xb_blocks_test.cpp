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
// remainder of a group of four occurs; starts near 0, anywhere, and near the last block 2^32 - 1.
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

// The compression by itself: node offsets as the full 64-bit field of plain BLAKE2b, across
// 0 and 2^32 (where a carry out of the low half would show), with random salt and
// personalisation and random messages.
TEST(Blake2bFourLanesTest, EqualsLibb2AcrossTheNodeOffsetField) {
  if (!FourLaneSupported()) GTEST_SKIP() << "no AVX2 here, or a build with DKGVEC_FORCE_PORTABLE";
  std::mt19937_64 rng(32);
  const uint64_t starts[] = {0,
                             1,
                             0xFFFFFFF0,
                             0xFFFFFFFC,
                             0xFFFFFFFE,
                             uint64_t{1} << 32,
                             (uint64_t{1} << 32) + 13,
                             ~uint64_t{0} - 3};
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
      const std::array<uint64_t, 4> word1{start, start + 1, start + 2, start + 3};
      std::array<uint8_t, 256> got;
      detail::Blake2bFourLanes(words, word1, std::span<const uint8_t, 64>(msg.data(), 64), got);
      for (std::size_t l = 0; l < 4; ++l) {
        p.node_offset = word1[l];
        EXPECT_EQ(Bytes(got.begin() + 64 * l, got.begin() + 64 * (l + 1)), libb2Hash(p, msg.data()))
            << "node offset " << word1[l] << ", trial " << trial;
      }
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
