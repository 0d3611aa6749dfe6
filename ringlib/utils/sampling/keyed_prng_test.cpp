// KeyedPRNG: known answers of the BLAKE2Xb stream, its relation to the BLAKE2X construction,
// key lengths, and the continuity of the stream across reads, resets and threads, each on both
// ways of computing the blocks.

#include "ringlib/utils/sampling/keyed_prng.h"

#include <blake2.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "ringlib/utils/sampling/testing_block_paths.h"
#include "testing/hex.h"

namespace dkgvec::sampling {
namespace {

using testutil::FromHex;

using Bytes = std::vector<uint8_t>;

std::shared_ptr<KeyedPRNG> generator(const Bytes& key) {
  auto r = NewKeyedPRNG(key);
  EXPECT_TRUE(r.ok()) << r.error().Text();
  return r.value();
}

Bytes readBytes(KeyedPRNG& g, std::size_t n) {
  Bytes out(n);
  const buffer::IOResult r = g.Read(out);
  EXPECT_FALSE(r.err) << r.err.Text();
  EXPECT_EQ(r.n, static_cast<int64_t>(n));
  return out;
}

Bytes slice(const Bytes& b, std::size_t off, std::size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(off),
               b.begin() + static_cast<std::ptrdiff_t>(off + n));
}

// Output block `index` of BLAKE2Xb (BLAKE2X, 2016) over a given root, built from the parameter
// block directly with libb2: unkeyed, fanout 0, depth 0, leaf and inner length 64, node offset
// = index (parameter bytes 8-11), XOF digest length = xofLength (bytes 12-15).
Bytes blake2xBlock(const Bytes& root, uint32_t index, uint32_t xofLength) {
  blake2b_param p;
  std::memset(&p, 0, sizeof(p));
  p.digest_length = 64;
  p.leaf_length = 64;
  p.node_offset = uint64_t{index} | (uint64_t{xofLength} << 32);
  p.inner_length = 64;
  blake2b_state s;
  EXPECT_EQ(blake2b_init_param(&s, &p), 0);
  blake2b_update(&s, root.data(), root.size());
  Bytes out(64);
  blake2b_final(&s, out.data(), out.size());
  return out;
}

// Every test runs on both ways of computing the output blocks.
class KeyedPRNGTest : public testing::BlockPathTest {};
INSTANTIATE_TEST_SUITE_P(Paths, KeyedPRNGTest, ::testing::ValuesIn(testing::kBlockPaths),
                         testing::BlockPathName);

const Bytes kZeroKey(32, 0);
// docs/implementers-guide.md §3, and independently:
// python3 -c "import hashlib; print(hashlib.blake2b(key=bytes(32), digest_size=64, fanout=1,
//   depth=1, leaf_size=0, node_offset=0xFFFFFFFF<<32, node_depth=0, inner_size=0).hexdigest())"
const Bytes kZeroKeyRoot = FromHex(
    "ecf4b492ee77449251b3f4934acd09c01e91df19851a6591a04d4c791321e778"
    "27403f95675246e8acbe51e727ee8ccbbf5c0a201cdc5fade0df80533cbdc957");

TEST_P(KeyedPRNGTest, KnownStreamBytes) {
  struct Case {
    const char* name;
    Bytes key;
    std::size_t offset;
    const char* hex;
  };
  // docs/implementers-guide.md §3 (recomputed in Python by tools/reproduce.py): the Feldman
  // public-matrix key and the party-0 seed of (t, n) = (2, 3).
  const Bytes party0 = FromHex("c2d129e9d595708f423ef016921fbea0296e72281ceec4712d48b8c1cb00ab64");
  const Case cases[] = {
      {"zero key 0..31", kZeroKey, 0,
       "6e3725700db8c1517b73403200a4e5174d55a468ca7daf8a0b12aab73f54c9d2"},
      {"zero key 32..63", kZeroKey, 32,
       "0155c5de59ef4efb4e0eb8ca90df87fdbd0a8a81097184a469bf409909d6c4f7"},
      {"zero key 1016..1023", kZeroKey, 1016, "63ea5e24bff16cfc"},
      {"party 0 seed 0..63", party0, 0,
       "3c09437ca28165aa8bdbff9da3bb5e2417b941edc508cb933efde8b598964716"
       "efe4aaffe17177d6cfeca61dc244909686efe9aa9d7bf7f180120bb00fb8bc28"},
  };
  for (const Case& c : cases) {
    const Bytes want = FromHex(c.hex);
    const Bytes got = readBytes(*generator(c.key), c.offset + want.size());
    EXPECT_EQ(slice(got, c.offset, want.size()), want) << c.name;
  }
}

// The stream is the BLAKE2X output of the root for the open length 0xFFFFFFFF, for keys of
// every accepted length: 64 bytes (one full key block), 32, and 0 (no key block at all).
TEST_P(KeyedPRNGTest, StreamIsBlake2xOutputOfTheKeyedRoot) {
  Bytes key64(64);
  std::iota(key64.begin(), key64.end(), uint8_t{0});
  struct Case {
    Bytes key;
    Bytes root;
  };
  // python3 -c "import hashlib; print(hashlib.blake2b(key=K, digest_size=64, fanout=1, depth=1,
  //   leaf_size=0, node_offset=0xFFFFFFFF<<32, node_depth=0, inner_size=0).hexdigest())"
  // with K = b'' and K = bytes(range(64)).
  const Case cases[] = {
      {Bytes{}, FromHex("66080bc8d4ab319d33eaf992ebcb2b14c991e534f6ef26c4fc21b314bdee439e"
                        "2c3a43f59f784563886d7ad7d5f06f177958d82347421d970d722451d8c524c7")},
      {kZeroKey, kZeroKeyRoot},
      {key64, FromHex("61639e50f1d64536bf1b8b97cb96b814a8b8910d2ab3d920f5f21df3a143fdf4"
                      "d76340340cbb66ec6cb8213cf64eb4f69f7dfa2bed54d7f9cfb5a4e6822f9d35")},
  };
  for (const Case& c : cases) {
    const std::shared_ptr<KeyedPRNG> g = generator(c.key);
    const std::array<uint8_t, 64> root = g->Root();
    EXPECT_EQ(Bytes(root.begin(), root.end()), c.root) << "key of " << c.key.size() << " bytes";
    const Bytes got = readBytes(*g, 64 * 17);
    for (uint32_t i : {0u, 1u, 16u})
      EXPECT_EQ(slice(got, 64 * i, 64), blake2xBlock(c.root, i, 0xFFFFFFFF))
          << "key of " << c.key.size() << " bytes, block " << i;
    g->Reset();
    const std::array<uint8_t, 64> again = g->Root();
    EXPECT_EQ(Bytes(again.begin(), again.end()), c.root) << "after Reset";
  }
}

// A fixed output length enters the root and every block, so no part of the stream matches it.
TEST_P(KeyedPRNGTest, DiffersFromBlake2xOfFixedLength) {
  // python3 -c "import hashlib; print(hashlib.blake2b(key=bytes(32), digest_size=64, fanout=1,
  //   depth=1, leaf_size=0, node_offset=64<<32, node_depth=0, inner_size=0).hexdigest())"
  const Bytes fixedRoot = FromHex(
      "f4fed1a583335192bb4152a8269d1523eda48dde7eed2034a73def480bbe9f9b"
      "906175be74e716763648c24d7e4b9ebdd190399316ee3e53c9ebb41babdddff1");
  const Bytes block0 = readBytes(*generator(kZeroKey), 64);
  EXPECT_NE(fixedRoot, kZeroKeyRoot);
  EXPECT_NE(block0, blake2xBlock(fixedRoot, 0, 64));
  // Even over the open-length root, the block's own parameter block must carry 0xFFFFFFFF.
  EXPECT_NE(block0, blake2xBlock(kZeroKeyRoot, 0, 64));
}

TEST_P(KeyedPRNGTest, KeyLongerThan64BytesGivesNoGenerator) {
  const Bytes key65(65, 7);
  auto r = NewKeyedPRNG(key65);
  EXPECT_TRUE(r.error().Is(ErrKeyTooLong));
  EXPECT_EQ(r.error().Text(), "blake2b: invalid key size");
  EXPECT_FALSE(r.has_value());
}

// Any way of cutting the stream into reads yields the same bytes: reads that start and end
// inside a block, span several, or are empty.
TEST_P(KeyedPRNGTest, ReadsContinueWhereThePreviousStopped) {
  const std::vector<std::vector<std::size_t>> partitions = {
      {1024, 8},
      {1, 63, 64, 65, 127, 129, 0, 583},
      {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89},
      {200, 1, 1, 1, 61, 768},
  };
  for (const auto& sizes : partitions) {
    const std::size_t total = std::accumulate(sizes.begin(), sizes.end(), std::size_t{0});
    const Bytes whole = readBytes(*generator(kZeroKey), total);
    auto g = generator(kZeroKey);
    Bytes pieces;
    for (std::size_t n : sizes) {
      const Bytes p = readBytes(*g, n);
      pieces.insert(pieces.end(), p.begin(), p.end());
    }
    EXPECT_EQ(pieces, whole) << "partition starting with " << sizes[0];
  }
}

TEST_P(KeyedPRNGTest, EmptyReadReturnsZeroAndDoesNotAdvance) {
  auto g = generator(kZeroKey);
  const buffer::IOResult r = g->Read({});
  EXPECT_EQ(r.n, 0);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(readBytes(*g, 32), readBytes(*generator(kZeroKey), 32));
}

TEST_P(KeyedPRNGTest, ResetRepeatsTheStreamFromItsStart) {
  auto g = generator(kZeroKey);
  const Bytes first = readBytes(*g, 1500);
  g->Reset();
  EXPECT_EQ(readBytes(*g, 1500), first);
  readBytes(*g, 37);  // a reset from inside a block
  g->Reset();
  EXPECT_EQ(readBytes(*g, 100), slice(first, 0, 100));
}

// Shared between threads, every Read still receives one contiguous piece of the stream.
TEST_P(KeyedPRNGTest, ConcurrentReadsReceiveWholePieces) {
  constexpr std::size_t kPiece = 100, kPerThread = 200, kThreads = 4;
  auto shared = generator(kZeroKey);
  std::vector<std::vector<Bytes>> got(kThreads);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (std::size_t i = 0; i < kPerThread; ++i) {
          Bytes p(kPiece);
          shared->Read(p);
          got[t].push_back(std::move(p));
        }
      });
  }
  // Pieces as text, so that they sort and compare as whole values.
  const auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  std::vector<std::string> all, want;
  for (const auto& v : got)
    for (const Bytes& p : v) all.push_back(text(p));
  const Bytes ref = readBytes(*generator(kZeroKey), kPiece * kPerThread * kThreads);
  for (std::size_t off = 0; off < ref.size(); off += kPiece)
    want.push_back(text(slice(ref, off, kPiece)));
  std::sort(all.begin(), all.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(all, want);
}

}  // namespace
}  // namespace dkgvec::sampling
