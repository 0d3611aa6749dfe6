// Decoding of damaged or hostile input: truncated encodings at every cut, and length prefixes
// the input cannot hold.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ringlib/utils/buffer/sinks.h"
#include "ringlib/utils/structs/matrix.h"
#include "ringlib/utils/structs/testing_allocations.h"
#include "ringlib/utils/structs/vector.h"
#include "testing/decode_cuts.h"
#include "testing/wire.h"

namespace dkgvec::structs {
namespace {

using testutil::LE64;

using Bytes = std::vector<uint8_t>;

// Joins the parts in the order given; a braced list such as {1, 2, 3} becomes a part holding those
// bytes, which lets tests mix LE64 words with raw element bytes.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

using testutil::CutRegion;
using testutil::ExpectEveryCut;

// The count is read through the same reader whatever the element type, so this text is expected
// for a cut inside any count.
const std::string kPrefix = "buffer.ReadAsUint64[int]: EOF";
const std::string kWords = "buffer.ReadAsUint64Slice[uint64]: EOF";
// Put in front of the inner error when a matrix fails inside a row. A cut in the matrix's own row
// count gives kPrefix without it, which tells the two kinds of count apart.
const std::string kRow = "structs.Vector[uint64].ReadFrom: ";

TEST(TruncatedTest, VectorOfWords) {
  // Bytes 0-7 hold the count and 8-23 the two words: a cut to 5 bytes fails in the count, a cut to
  // 8 or 20 bytes in the words.
  const Bytes enc = cat({LE64(2), LE64(1), LE64(258)});
  ExpectEveryCut(enc, {{8, kPrefix}, {24, kWords}},
                 [](std::span<const uint8_t> p) { return Vector<uint64_t>().UnmarshalBinary(p); });
}

TEST(TruncatedTest, MatrixOfWordsRowsOfOneAndThree) {
  // Layout: row count in bytes 0-7, row 0's length in 8-15 and its word in 16-23, row 1's length
  // in 24-31 and its three words in 32-55. The regions below follow these bounds.
  const Bytes enc = cat({LE64(2), LE64(1), LE64(5), LE64(3), LE64(6), LE64(7), LE64(8)});
  ASSERT_EQ(enc.size(), 56u);
  ExpectEveryCut(enc,
                 {{8, kPrefix},
                  {16, kRow + kPrefix},
                  {24, kRow + kWords},
                  {32, kRow + kPrefix},
                  {56, kRow + kWords}},
                 [](std::span<const uint8_t> p) { return Matrix<uint64_t>().UnmarshalBinary(p); });
}

TEST(TruncatedTest, MatrixWithEmptyRows) {
  // Rows that are only a count: each cut after the row count lands in some row's prefix.
  const Bytes enc = cat({LE64(3), LE64(0), LE64(0), LE64(0)});
  ExpectEveryCut(enc, {{8, kPrefix}, {32, kRow + kPrefix}},
                 [](std::span<const uint8_t> p) { return Matrix<uint64_t>().UnmarshalBinary(p); });
}

TEST(TruncatedTest, OtherWidths) {
  // The count stays eight bytes for every element width, so only the end of the second region
  // moves: 8 + 2*4 = 16 here, 8 + 3*2 = 14 for int16_t, 8 + 3 = 11 for bytes.
  const Bytes enc32 = cat({LE64(2), {1, 0, 0, 0, 2, 0, 0, 0}});
  ExpectEveryCut(enc32, {{8, kPrefix}, {16, "buffer.ReadAsUint32Slice[uint32]: EOF"}},
                 [](std::span<const uint8_t> p) { return Vector<uint32_t>().UnmarshalBinary(p); });
  const Bytes enc16 = cat({LE64(3), {1, 0, 2, 0, 3, 0}});
  ExpectEveryCut(enc16, {{8, kPrefix}, {14, "buffer.ReadAsUint16Slice[int16]: EOF"}},
                 [](std::span<const uint8_t> p) { return Vector<int16_t>().UnmarshalBinary(p); });
  const Bytes enc8 = cat({LE64(3), {1, 2, 3}});
  ExpectEveryCut(enc8, {{8, kPrefix}, {11, "buffer.ReadAsUint8Slice[uint8]: EOF"}},
                 [](std::span<const uint8_t> p) { return Vector<uint8_t>().UnmarshalBinary(p); });
  const Bytes encF = cat({LE64(1), LE64(0x3ff0000000000000)});
  ExpectEveryCut(encF, {{8, kPrefix}, {16, "buffer.ReadAsUint64Slice[float64]: EOF"}},
                 [](std::span<const uint8_t> p) { return Vector<double>().UnmarshalBinary(p); });
}

TEST(TruncatedTest, StreamedInputFailsTheSameWay) {
  // Through a plain source in tiny reads, where the decoder cannot know how much is left.
  const Bytes enc = cat({LE64(2), LE64(1), LE64(5), LE64(3), LE64(6), LE64(7), LE64(8)});
  // The same regions and messages as in MatrixOfWordsRowsOfOneAndThree, so an error must not
  // depend on how the input is delivered.
  ExpectEveryCut(enc,
                 {{8, kPrefix},
                  {16, kRow + kPrefix},
                  {24, kRow + kWords},
                  {32, kRow + kPrefix},
                  {56, kRow + kWords}},
                 [](std::span<const uint8_t> p) {
                   buffer::BytesSource src(p, 3);
                   return Matrix<uint64_t>().ReadFrom(src).err;
                 });
}

TEST(HostilePrefixTest, FailsCleanlyWithoutAllocatingForTheCount) {
  struct Case {
    const char* name;
    uint64_t count;
  };
  // As signed 64-bit values, 2^63 and 2^64-1 are negative, while 2^63-1 is positive but overflows
  // once multiplied by an element size of 8. 10^12 and 10^8 are ordinary positive counts, wrong
  // only because the input is 24 bytes long.
  const Case counts[] = {
      {"2^63", uint64_t{1} << 63}, {"2^64-1", ~uint64_t{0}}, {"2^63-1", (uint64_t{1} << 63) - 1},
      {"10^12", 1000000000000ull}, {"10^8", 100000000ull},
  };
  struct Decoder {
    const char* name;
    std::function<Bytes(uint64_t)> input;  // 24 bytes around the hostile count
    std::function<errors::Error(std::span<const uint8_t>, bool stream)> decode;
  };
  // The container is captured by value and the lambda is mutable because decoding writes into that
  // copy. Each decoder keeps its one copy for all counts and both modes, so later runs start from
  // whatever a failed decode left behind.
  auto via = [](auto container) {
    return [container](std::span<const uint8_t> p, bool stream) mutable {
      if (!stream) return container.UnmarshalBinary(p);
      buffer::BytesSource src(p);
      return container.ReadFrom(src).err;
    };
  };
  auto first = [](uint64_t n) { return cat({LE64(n), LE64(0), LE64(0)}); };
  const Decoder decoders[] = {
      {"Vector<uint64>", first, via(Vector<uint64_t>())},
      {"Vector<uint8>", first, via(Vector<uint8_t>())},
      {"Vector<float64>", first, via(Vector<double>())},
      {"Matrix<uint64> rows", first, via(Matrix<uint64_t>())},
      {"Matrix<uint64> row length",
       [](uint64_t n) {
         // One row is announced, so the count under test is read as that row's length, with a
         // single word behind it.
         return cat({LE64(1), LE64(n), LE64(0)});
       },
       via(Matrix<uint64_t>())},
  };
  for (const Case& c : counts) {
    for (const Decoder& d : decoders) {
      const Bytes input = d.input(c.count);
      for (bool stream : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + " " + d.name + (stream ? " stream" : " buffer"));
        // Cleared for every combination, so that a large request in one run is not blamed on the
        // next.
        testalloc::largest = 0;
        testalloc::tracking = true;
        errors::Error err = d.decode(input, stream);
        // Tracking covers the decode call alone; the input, the trace text and the assertions' own
        // allocations stay out of the measurement.
        testalloc::tracking = false;
        EXPECT_TRUE(err);
        // The bound of 65536 bytes leaves room for small buffers and error text, but even the
        // smallest case, 10^8 one-byte elements, would exceed it if storage were reserved from the
        // count.
        EXPECT_LT(testalloc::largest.load(), std::size_t{1} << 16);
      }
    }
  }
}

TEST(ReuseTest, ReadFromKeepsStorageThatIsLargeEnough) {
  const Bytes enc = cat({LE64(2), LE64(2), LE64(11), LE64(12), LE64(1), LE64(13)});
  Matrix<uint64_t> m(2, 2);
  // Taken before decoding: if a row were given new storage while its old block was still held, its
  // address would differ afterwards.
  const uint64_t* row0 = m[0].data();
  const uint64_t* row1 = m[1].data();
  ASSERT_FALSE(m.UnmarshalBinary(enc));
  // Must stop the test on failure, since m[0] and m[1] are indexed next.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].data(), row0);
  EXPECT_EQ(m[1].data(), row1);  // shrinks in place
  EXPECT_TRUE(m.Equal(Matrix<uint64_t>({Vector<uint64_t>{11, 12}, Vector<uint64_t>{13}})));

  // A smaller vector than needed grows to exactly the decoded length.
  Vector<uint64_t> v{9};
  ASSERT_FALSE(v.UnmarshalBinary(cat({LE64(3), LE64(1), LE64(2), LE64(3)})));
  EXPECT_TRUE(v.Equal(Vector<uint64_t>{1, 2, 3}));
  // And a longer one shrinks to it.
  ASSERT_FALSE(v.UnmarshalBinary(cat({LE64(1), LE64(4)})));
  EXPECT_TRUE(v.Equal(Vector<uint64_t>{4}));
}

}  // namespace
}  // namespace dkgvec::structs
