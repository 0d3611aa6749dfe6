#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ringlib/utils/buffer/buffered.h"
#include "ringlib/utils/buffer/words.h"
#include "ringlib/utils/hash/blake3.h"
#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/hash/sha256.h"

namespace dkgvec::hash {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes abc() { return {'a', 'b', 'c'}; }

// The 5000 bytes (7i + 3) mod 256, i = 0 … 4999.
Bytes pattern() {
  Bytes p(5000);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 7 + 3) % 256);
  return p;
}

// Expected digests, from other tools:
//   python3 -c "import hashlib;print(hashlib.sha256(b'abc').hexdigest())"
//   python3 -c "import hashlib;print(hashlib.sha256(b'').hexdigest())"
//   python3 -c "import hashlib;print(hashlib.sha256(bytes((i*7+3)%256 for i in range(5000)))
//     .hexdigest())"
//   printf 'abc' | b3sum
//   printf '' | b3sum
//   python3 -c "import sys;sys.stdout.buffer.write(bytes((i*7+3)%256 for i in range(5000)))" |
//     b3sum
//   the same with range(70000)
constexpr const char* kSha256Abc =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* kSha256Empty =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kSha256Pattern =
    "34398b85297bf7d9dfb59b8d511d8bbb44ab23e891570e4395e7871475fc8afb";
constexpr const char* kBlake3Abc =
    "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85";
constexpr const char* kBlake3Empty =
    "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";
constexpr const char* kBlake3Pattern =
    "99dac71e48bb629da58fe862e286769ac5a0debf976c22bdba71cd34e4c25aa6";
constexpr const char* kBlake3Pattern70000 =
    "7a1ea025f5d0a02a5af4f52afc39b1867410b7e01d8379caa362c45664fb2bd7";

// Writes p into the sink in pieces of the given sizes (the last piece takes the rest).
template <class Sink>
void writeInPieces(Sink& s, const Bytes& p, const std::vector<std::size_t>& sizes) {
  std::span<const uint8_t> rest(p);
  for (std::size_t n : sizes) {
    n = std::min(n, rest.size());
    buffer::IOResult r = s.Write(rest.first(n));
    EXPECT_EQ(r.n, static_cast<int64_t>(n));
    EXPECT_FALSE(r.err);
    rest = rest.subspan(n);
  }
  s.Write(rest);
}

TEST(HexTest, LowerCaseHighNibbleFirst) {
  EXPECT_EQ(Hex(Bytes{0x00, 0xab, 0xff}), "00abff");
  EXPECT_EQ(Hex(Bytes{0x0f, 0xf0, 0x5a}), "0ff05a");
  EXPECT_EQ(Hex(Bytes{}), "");
}

TEST(Sha256Test, KnownDigests) {
  EXPECT_EQ(Hex(Sha256(abc())), kSha256Abc);
  EXPECT_EQ(Hex(Sha256(Bytes{})), kSha256Empty);
  EXPECT_EQ(Hex(Sha256(pattern())), kSha256Pattern);
}

TEST(Sha256Test, SinkInPiecesAndStartsOverAfterSum) {
  Sha256Sink s;
  writeInPieces(s, pattern(), {0, 1, 63, 64, 1000, 4096});
  EXPECT_EQ(Hex(s.Sum()), kSha256Pattern);
  EXPECT_EQ(Hex(s.Sum()), kSha256Empty);
  s.Write(abc());
  EXPECT_EQ(Hex(s.Sum()), kSha256Abc);
}

TEST(Sha256Test, BehindABufferedWriter) {
  // The way encodings are hashed: words written through a buffered writer into the sink.
  Sha256Sink s;
  buffer::BufferedWriter w(s);
  const Bytes p = pattern();
  ASSERT_FALSE(buffer::WriteUint8Slice(w, p).err);
  ASSERT_FALSE(w.Flush());
  EXPECT_EQ(Hex(s.Sum()), kSha256Pattern);
}

TEST(Blake3Test, KnownDigests) {
  EXPECT_EQ(Hex(Blake3(abc())), kBlake3Abc);
  EXPECT_EQ(Hex(Blake3(Bytes{})), kBlake3Empty);
  EXPECT_EQ(Hex(Blake3(pattern())), kBlake3Pattern);
}

TEST(Blake3Test, SinkInPieces) {
  Blake3Sink s;
  // Across BLAKE3's 1024-byte chunk boundaries.
  writeInPieces(s, pattern(), {1, 1023, 1, 2047, 500});
  EXPECT_EQ(Hex(s.Sum()), kBlake3Pattern);
  EXPECT_EQ(Hex(s.Sum()), kBlake3Pattern);  // Sum does not change the state
}

// Inputs of several 16 KiB runs, in pieces that end inside a run, on its boundary, and span
// more than one (the 2064-byte pieces are what each polynomial's encoding writes).
TEST(Blake3Test, LongInputsInPiecesOfEverySize) {
  Bytes p(70000);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 7 + 3) % 256);
  const std::vector<std::vector<std::size_t>> partitions = {
      {70000},
      {2064, 2064, 2064, 2064, 2064, 2064, 2064, 2064, 8},
      {16384, 16384, 1},
      {1, 16383, 40000},
      {16385, 5}};
  for (const auto& sizes : partitions) {
    Blake3Sink s;
    writeInPieces(s, p, sizes);
    EXPECT_EQ(Hex(s.Sum()), kBlake3Pattern70000) << "first piece " << sizes[0];
  }
  // A Sum with bytes held back leaves them to be hashed with what follows.
  Blake3Sink s;
  s.Write(std::span<const uint8_t>(p).first(20000));
  s.Sum();
  s.Write(std::span<const uint8_t>(p).subspan(20000));
  EXPECT_EQ(Hex(s.Sum()), kBlake3Pattern70000);
}

}  // namespace
}  // namespace dkgvec::hash
