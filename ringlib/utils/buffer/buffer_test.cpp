// Buffer, and the word functions over a Buffer, whose positions and limits are fully visible.

#include "ringlib/utils/buffer/buffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ringlib/utils/buffer/words.h"

namespace dkgvec::buffer {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Copies the first n bytes of the region whatever the write position is, so n may not exceed the
// region's size.
Bytes written(const Buffer& b, int64_t n) {
  return Bytes(b.Bytes().begin(), b.Bytes().begin() + n);
}

// Each case is checked in both directions against literal bytes: the word is encoded and compared,
// then the expected bytes themselves are decoded. A writer and reader that shared the same wrong
// byte order would therefore still fail.
TEST(WordsTest, WriteUint64IsLittleEndian) {
  struct Case {
    uint64_t v;
    Bytes want;
  };
  // 258 is 1 * 256 + 2, so the low byte 0x02 comes first and 0x01 second; 256 has a zero low byte
  // and keeps only the second.
  const Case cases[] = {
      {258, {0x02, 0x01, 0, 0, 0, 0, 0, 0}},
      {256, {0x00, 0x01, 0, 0, 0, 0, 0, 0}},
      {0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {0x0102030405060708, {8, 7, 6, 5, 4, 3, 2, 1}},
      {~uint64_t{0}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
  };
  for (const Case& c : cases) {
    Buffer b = Buffer::NewBufferSize(8);
    IOResult r = WriteUint64(b, c.v);
    EXPECT_FALSE(r.err) << r.err.Text();
    EXPECT_EQ(r.n, 8);
    EXPECT_EQ(written(b, 8), c.want) << c.v;

    // The Buffer borrows c.want instead of copying it; cases outlives the loop body, so the bytes
    // stay valid.
    Buffer in = Buffer::NewBuffer(c.want);
    uint64_t got = 0;
    r = ReadUint64(in, &got);
    EXPECT_FALSE(r.err);
    EXPECT_EQ(r.n, 8);
    EXPECT_EQ(got, c.v);
    EXPECT_EQ(in.Size(), 0);
  }
}

TEST(WordsTest, SlicesOfEveryWidthAreLittleEndianAndRoundTrip) {
  // Two 1-byte, two 2-byte, two 4-byte and one 8-byte element make 2 + 4 + 8 + 8 = 22 bytes,
  // exactly what is written below, so Available() must end at 0.
  Buffer b = Buffer::NewBufferSize(1 + 1 + 2 * 2 + 4 * 2 + 8);
  const uint8_t u8[] = {0xab, 0x01};
  const uint16_t u16[] = {0x0102, 0xa0b0};
  const uint32_t u32[] = {0x01020304, 0xdeadbeef};
  const uint64_t u64[] = {0x1122334455667788};
  // n counts bytes, not elements: two uint16_t values report 4.
  EXPECT_EQ(WriteUint8Slice(b, u8).n, 2);
  EXPECT_EQ(WriteUint16Slice(b, u16).n, 4);
  EXPECT_EQ(WriteUint32Slice(b, u32).n, 8);
  EXPECT_EQ(WriteUint64Slice(b, u64).n, 8);
  EXPECT_EQ(b.Available(), 0);
  EXPECT_THAT(b.Bytes(), ElementsAre(0xab, 0x01,                                      //
                                     0x02, 0x01, 0xb0, 0xa0,                          //
                                     0x04, 0x03, 0x02, 0x01, 0xef, 0xbe, 0xad, 0xde,  //
                                     0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11));

  // Reads the same memory through a second Buffer with its own read position; b must stay alive as
  // long as in is used.
  Buffer in = Buffer::NewBuffer(b.Bytes());
  uint8_t g8[2];
  uint16_t g16[2];
  uint32_t g32[2];
  uint64_t g64[1];
  EXPECT_EQ(ReadUint8Slice(in, g8).n, 2);
  EXPECT_EQ(ReadUint16Slice(in, g16).n, 4);
  EXPECT_EQ(ReadUint32Slice(in, g32).n, 8);
  EXPECT_EQ(ReadUint64Slice(in, g64).n, 8);
  EXPECT_THAT(g8, ElementsAreArray(u8));
  EXPECT_THAT(g16, ElementsAreArray(u16));
  EXPECT_THAT(g32, ElementsAreArray(u32));
  EXPECT_THAT(g64, ElementsAreArray(u64));
  EXPECT_EQ(in.Size(), 0);
}

TEST(WordsTest, AsAdaptersCarryBitPatterns) {
  const double d[] = {-0.0, 1.0};
  const int32_t i32[] = {-2};
  Buffer b = Buffer::NewBufferSize(16 + 4);
  // The element type is spelled out because a template parameter inside std::span<const T> cannot
  // be deduced from an array argument.
  EXPECT_FALSE(WriteAsUint64Slice<double>(b, d).err);
  EXPECT_FALSE(WriteAsUint32Slice<int32_t>(b, i32).err);
  // IEEE-754: -0.0 is the sign bit alone, 1.0 is 0x3ff0000000000000.
  EXPECT_THAT(b.Bytes(), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0x80,     //
                                     0, 0, 0, 0, 0, 0, 0xf0, 0x3f,  //
                                     0xfe, 0xff, 0xff, 0xff));

  Buffer in = Buffer::NewBuffer(b.Bytes());
  double gd[2];
  int32_t gi[1];
  EXPECT_FALSE(ReadAsUint64Slice<double>(in, gd).err);
  EXPECT_FALSE(ReadAsUint32Slice<int32_t>(in, gi).err);
  // -0.0 == 0.0 holds in floating point, so the equality below would pass even if the sign bit
  // were lost; only signbit shows that it survived.
  EXPECT_TRUE(std::signbit(gd[0]));
  EXPECT_EQ(gd[0], 0.0);
  EXPECT_EQ(gd[1], 1.0);
  EXPECT_EQ(gi[0], -2);

  const double nan1 = std::numeric_limits<double>::quiet_NaN();
  const double nan2 = -nan1;  // a NaN with other bits
  const double a[] = {nan1, 0.0};
  const double same[] = {nan1, 0.0};
  const double other[] = {nan2, 0.0};
  const double negZero[] = {nan1, -0.0};
  // An element-wise == would give false here, since a NaN never equals itself; comparing the bits
  // gives true.
  EXPECT_TRUE(EqualAsUint64Slice<double>(a, same));
  EXPECT_FALSE(EqualAsUint64Slice<double>(a, other));
  EXPECT_FALSE(EqualAsUint64Slice<double>(a, negZero));
  // Two elements against one: the size check answers before any element is looked at, although the
  // shared element matches.
  EXPECT_FALSE(EqualAsUint64Slice<double>(a, std::span<const double>(same).first(1)));
}

// The comparisons named by width: bit patterns, so a float's -0 differs from +0 and a NaN
// equals its own bits; signed elements whose bits differ only in the top bit differ; lengths
// first, a prefix unequal, empty equal to empty.
TEST(BufferTest, EqualAsUintSliceOfEveryWidthComparesBits) {
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  const float f[] = {fnan, 0.0f, 1.5f}, fSame[] = {fnan, 0.0f, 1.5f};
  const float fNegZero[] = {fnan, -0.0f, 1.5f}, fOtherNaN[] = {-fnan, 0.0f, 1.5f};
  EXPECT_TRUE(EqualAsUint32Slice<float>(f, fSame));
  EXPECT_FALSE(EqualAsUint32Slice<float>(f, fNegZero));
  EXPECT_FALSE(EqualAsUint32Slice<float>(f, fOtherNaN));
  EXPECT_FALSE(EqualAsUint32Slice<float>(f, std::span<const float>(fSame).first(2)));

  // As 32-bit patterns these are 0xffffffff and 0x7fffffff, which differ in bit 31 alone.
  const int32_t i32[] = {-1, 7}, i32Top[] = {0x7fffffff, 7};
  EXPECT_FALSE(EqualAsUint32Slice<int32_t>(i32, i32Top));
  EXPECT_TRUE(EqualAsUint32Slice<int32_t>(i32, i32));

  const int16_t i16[] = {-2, 300}, i16Same[] = {-2, 300}, i16Other[] = {-2, 301};
  EXPECT_TRUE(EqualAsUint16Slice<int16_t>(i16, i16Same));
  EXPECT_FALSE(EqualAsUint16Slice<int16_t>(i16, i16Other));
  const uint16_t u16[] = {0x8000}, u16Low[] = {0x0000};
  EXPECT_FALSE(EqualAsUint16Slice<uint16_t>(u16, u16Low));

  const uint8_t u8[] = {1, 2, 255}, u8Same[] = {1, 2, 255}, u8Other[] = {1, 2, 254};
  EXPECT_TRUE(EqualAsUint8Slice<uint8_t>(u8, u8Same));
  EXPECT_FALSE(EqualAsUint8Slice<uint8_t>(u8, u8Other));
  EXPECT_FALSE(EqualAsUint8Slice<uint8_t>(u8, std::span<const uint8_t>(u8Same).first(2)));
  const int8_t i8[] = {-128}, i8Other[] = {127};
  EXPECT_FALSE(EqualAsUint8Slice<int8_t>(i8, i8Other));
  // Empty braces carry no type, so T must be given; both spans have size 0 and the loop never
  // runs.
  EXPECT_TRUE(EqualAsUint8Slice<uint8_t>({}, {}));
}

// 16 bytes hold two words. A Buffer's Flush frees nothing, so the third word finds no room, and
// the call must report 0 bytes and leave the first two words as they were.
TEST(BufferTest, WriteUint64FailsOnceTheRegionIsFull) {
  Buffer b = Buffer::NewBufferSize(16);
  EXPECT_FALSE(WriteUint64(b, 1).err);
  EXPECT_FALSE(WriteUint64(b, 2).err);
  IOResult r = WriteUint64(b, 3);
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(r.err.Text(), "cannot WriteUint64: available buffer/8 is zero even after flush");
  EXPECT_EQ(b.Available(), 0);
  EXPECT_THAT(b.Bytes(), ElementsAre(1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0));
}

TEST(BufferTest, SliceWriteReportsRoomErrorAfterPartialPass) {
  // Region one byte short of a word, per width: nothing fits even after Flush.
  struct Case {
    int width;
    const char* want;
  };
  const Case cases[] = {
      {2, "cannot WriteUint16Slice: available buffer/2 is zero even after flush"},
      {4, "cannot WriteUint32Slice: available buffer/4 is zero even after flush"},
      {8, "cannot WriteUint64Slice: available buffer/8 is zero even after flush"},
  };
  // For width 2 the region has 3 * 2 - 1 = 5 bytes. The first pass computes 5 / 2 = 2 elements and
  // writes 4 bytes; the next finds 1 / 2 = 0, flushes, still finds 0 and returns the room error
  // together with the 4 bytes already counted.
  for (const Case& c : cases) {
    // Two elements fit, the third does not: the first pass is counted, then the error.
    Buffer b = Buffer::NewBufferSize(3 * c.width - 1);
    IOResult r;
    // The temporary vector lives until the end of the full statement, which is long enough for the
    // span made from it.
    if (c.width == 2) r = WriteUint16Slice(b, std::vector<uint16_t>{1, 2, 3});
    if (c.width == 4) r = WriteUint32Slice(b, std::vector<uint32_t>{1, 2, 3});
    if (c.width == 8) r = WriteUint64Slice(b, std::vector<uint64_t>{1, 2, 3});
    EXPECT_EQ(r.n, 2 * c.width) << c.width;
    EXPECT_EQ(r.err.Text(), c.want);
  }
  // With no space at all the very first pass fails, so no byte is counted.
  Buffer full = Buffer::NewBufferSize(0);
  const uint8_t one[] = {1};
  IOResult r = WriteUint8Slice(full, one);
  EXPECT_EQ(r.n, 0);
  EXPECT_THAT(r.err.Text(), testing::StartsWith("cannot WriteUint8Slice"));
}

// Write is all or nothing: 4 bytes held plus 10 more would need 14 of 12, so not even the 8 that
// would fit are copied.
TEST(BufferTest, WriteBeyondTheRegionWritesNothing) {
  Buffer b = Buffer::NewBufferSize(12);
  const Bytes four = {9, 9, 9, 9};
  ASSERT_FALSE(b.Write(four).err);
  const Bytes ten(10, 7);
  IOResult r = b.Write(ten);
  EXPECT_EQ(r.n, 0);
  EXPECT_TRUE(r.err.Is(ErrBufferTooSmall));
  EXPECT_EQ(r.err.Text(), "buffer too small");
  EXPECT_EQ(b.Available(), 8);  // n unchanged
  EXPECT_THAT(b.Bytes(), ElementsAre(9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0));
  // Exactly the free space still fits.
  EXPECT_FALSE(b.Write(Bytes(8, 1)).err);
  EXPECT_EQ(b.Available(), 0);
}

TEST(BufferTest, AvailableBufferFilledInPlaceThenWritten) {
  Buffer b = Buffer::NewBufferSize(6);
  ASSERT_FALSE(b.Write(Bytes{1, 2}).err);
  // The view starts at the write position and spans the free space, 6 - 2 = 4 bytes. The pointer
  // check below proves that it is the region itself and not a copy, which is what in-place
  // encoding in writeSlice relies on.
  std::span<uint8_t> v = b.AvailableBuffer();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v.data(), b.Bytes().data() + 2);
  v[0] = 3;
  v[1] = 4;
  EXPECT_EQ(b.Available(), 4);  // filling the view is not writing
  // Source and destination are the same bytes here, so this call in effect only moves the write
  // position past them.
  IOResult r = b.Write(v.first(2));
  EXPECT_EQ(r.n, 2);
  EXPECT_EQ(b.Available(), 2);
  EXPECT_THAT(b.Bytes(), ElementsAre(1, 2, 3, 4, 0, 0));
  // Reset moves both positions back to 0 and does not clear the region.
  b.Reset();
  EXPECT_EQ(b.Available(), 6);
  EXPECT_THAT(b.Bytes(), ElementsAre(1, 2, 3, 4, 0, 0));  // contents stay
}

TEST(BufferTest, ReadPositionIsIndependentOfWritePosition) {
  Buffer b = Buffer::NewBufferSize(4);
  EXPECT_EQ(b.Size(), 4);  // reading covers the whole region, written or not
  ASSERT_FALSE(b.Write(Bytes{5}).err);
  EXPECT_EQ(b.Size(), 4);
  uint8_t two[2];
  // Only one byte was written, yet two can be read, the second being the region's initial zero.
  // Reading leaves the write position at 1, hence 3 available, and moves the read position to 2,
  // hence Size() 2.
  EXPECT_EQ(b.Read(two).n, 2);
  EXPECT_EQ(b.Available(), 3);
  EXPECT_EQ(b.Size(), 2);
}

const Bytes kOneTwo = {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};

TEST(BufferTest, ReadUint64SliceExactFit) {
  Buffer in = Buffer::NewBuffer(kOneTwo);
  uint64_t got[2] = {};
  // Both elements arrive in one look-ahead of 16 bytes, so readSlice takes its last branch: one
  // Discard and no EOF, even though the input is now used up.
  IOResult r = ReadUint64Slice(in, got);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.n, 16);
  EXPECT_THAT(got, ElementsAre(1, 2));
  EXPECT_EQ(in.Size(), 0);
}

TEST(BufferTest, ReadUint64SliceShortInputFillsWhatItCanThenEOF) {
  Buffer in = Buffer::NewBuffer(kOneTwo);
  // The 7s are markers: the third element has no input and must keep its value.
  uint64_t got[3] = {7, 7, 7};
  IOResult r = ReadUint64Slice(in, got);
  EXPECT_TRUE(r.err.Is(ErrEOF));
  EXPECT_EQ(r.err.Text(), "EOF");
  EXPECT_THAT(got, ElementsAre(1, 2, 7));
  EXPECT_EQ(in.Size(), 0);

  // A tail shorter than one element is consumed and the read still ends with EOF.
  const Bytes oneAndAHalf = {3, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0};
  // 12 bytes give 12 / 8 = 1 whole element, but readSlice discards all 12 that it peeked, so the
  // 4-byte tail is gone as well.
  Buffer tail = Buffer::NewBuffer(oneAndAHalf);
  uint64_t two[2] = {};
  r = ReadUint64Slice(tail, two);
  EXPECT_TRUE(r.err.Is(ErrEOF));
  EXPECT_EQ(two[0], 3u);
  EXPECT_EQ(tail.Size(), 0);

  const Bytes three = {1, 2, 3};
  // Three bytes hold one uint16_t, 1 + 2 * 256 = 0x0201; the third byte is consumed without
  // reaching halves[1].
  Buffer tiny = Buffer::NewBuffer(three);
  uint16_t halves[2] = {};
  r = ReadUint16Slice(tiny, halves);
  EXPECT_TRUE(r.err.Is(ErrEOF));
  EXPECT_EQ(halves[0], 0x0201);
}

TEST(BufferTest, ReadUint64ShortAndNil) {
  const Bytes five = {1, 2, 3, 4, 5};
  Buffer in = Buffer::NewBuffer(five);
  // A marker value: a failed read must leave the destination untouched.
  uint64_t got = 99;
  IOResult r = ReadUint64(in, &got);
  EXPECT_TRUE(r.err.Is(ErrEOF));
  EXPECT_EQ(r.n, 5);  // what the peek delivered, still unconsumed
  EXPECT_EQ(got, 99u);
  EXPECT_EQ(in.Size(), 5);

  // A null destination is reported as an error and consumes no input.
  r = ReadUint64(in, nullptr);
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(r.err.Text(), "cannot ReadUint64: c is nil");
  EXPECT_EQ(in.Size(), 5);
}

TEST(BufferTest, PeekDiscardAndReadAtTheEnd) {
  const Bytes five = {1, 2, 3, 4, 5};
  Buffer in = Buffer::NewBuffer(five);

  // Asking for more than is left returns the bytes there are together with ErrEOF, so a caller can
  // still use a short look-ahead.
  auto [v, err] = in.Peek(8);
  EXPECT_TRUE(err.Is(ErrEOF));
  EXPECT_THAT(v, ElementsAre(1, 2, 3, 4, 5));
  EXPECT_EQ(in.Size(), 5);  // off unchanged
  auto [v2, err2] = in.Peek(2);
  EXPECT_FALSE(err2);
  EXPECT_THAT(v2, ElementsAre(1, 2));

  IOResult d = in.Discard(2);
  EXPECT_EQ(d.n, 2);
  EXPECT_FALSE(d.err);
  d = in.Discard(10);
  EXPECT_EQ(d.n, 3);  // what was actually skipped
  EXPECT_TRUE(d.err.Is(ErrEOF));
  EXPECT_EQ(in.Size(), 0);

  // A fresh Buffer over the same bytes, since in has been consumed to its end.
  Buffer r = Buffer::NewBuffer(five);
  uint8_t dst[8] = {};
  IOResult rr = r.Read(dst);
  EXPECT_EQ(rr.n, 5);
  EXPECT_TRUE(rr.err.Is(ErrEOF));
  EXPECT_THAT(std::span(dst).first(5), ElementsAre(1, 2, 3, 4, 5));
  rr = r.Read(std::span<uint8_t>());
  EXPECT_EQ(rr.n, 0);
  EXPECT_FALSE(rr.err);  // an empty read succeeds even at the end
  // The 8-bit slice read is that same single Read.
  rr = ReadUint8Slice(r, dst);
  EXPECT_EQ(rr.n, 0);
  EXPECT_TRUE(rr.err.Is(ErrEOF));
}

// Records the calls the word functions make, over a Buffer.
class CountingStream final : public Writer, public Reader {
 public:
  // One Buffer backs both directions, so words written through the stream can be read back from
  // it, the two positions being independent.
  explicit CountingStream(int64_t size) : b_(Buffer::NewBufferSize(size)) {}
  int64_t Available() const override { return b_.Available(); }
  std::span<uint8_t> AvailableBuffer() override { return b_.AvailableBuffer(); }
  // Counted but not forwarded, which loses nothing because Buffer's own Flush does nothing.
  errors::Error Flush() override {
    ++flushes;
    return {};
  }
  IOResult Write(std::span<const uint8_t> p) override {
    ++writes;
    return b_.Write(p);
  }
  IOResult Discard(int64_t k) override {
    ++discards;
    return b_.Discard(k);
  }
  std::pair<std::span<const uint8_t>, errors::Error> Peek(int64_t k) override {
    ++peeks;
    return b_.Peek(k);
  }
  IOResult Read(std::span<uint8_t> p) override {
    ++reads;
    return b_.Read(p);
  }
  // Not counted, like Available(): these are queries that move no bytes. Remaining() is not
  // overridden and so reports -1, as for a stream.
  int64_t Size() const override { return b_.Size(); }
  int flushes = 0, writes = 0, discards = 0, peeks = 0, reads = 0;

 private:
  Buffer b_;
};

TEST(WordsTest, EmptySlicesTouchNothing) {
  CountingStream s(0);  // no room and no input: any call would be visible
  std::vector<uint8_t> e8;
  std::vector<uint16_t> e16;
  std::vector<uint32_t> e32;
  std::vector<uint64_t> e64;
  // writeSlice and readSlice test for an empty slice before their first call on the stream.
  // ReadUint8Slice is left out because it passes even an empty slice on to Read.
  for (IOResult r : {WriteUint8Slice(s, e8), WriteUint16Slice(s, e16), WriteUint32Slice(s, e32),
                     WriteUint64Slice(s, e64), ReadUint16Slice(s, e16), ReadUint32Slice(s, e32),
                     ReadUint64Slice(s, e64)}) {
    EXPECT_EQ(r.n, 0);
    EXPECT_FALSE(r.err);
  }
  EXPECT_EQ(s.flushes + s.writes + s.peeks + s.discards, 0);
}

TEST(WordsTest, OneWriteAndOneDiscardPerPass) {
  // 64 bytes are exactly eight words, so a single pass covers the whole slice in each direction.
  CountingStream s(64);
  const std::vector<uint64_t> words = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(WriteUint64Slice(s, words).n, 64);
  EXPECT_EQ(s.writes, 1);
  // writeSlice flushes only when more elements follow or no element fits; after the last pass,
  // flushing is left to the caller.
  EXPECT_EQ(s.flushes, 0);  // the last pass stays unflushed
  std::vector<uint64_t> back(8);
  EXPECT_EQ(ReadUint64Slice(s, back).n, 64);
  EXPECT_EQ(s.peeks, 1);
  EXPECT_EQ(s.discards, 1);
  EXPECT_EQ(back, words);
}

}  // namespace
}  // namespace dkgvec::buffer
