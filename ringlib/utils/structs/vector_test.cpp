// Encoding, size, equality and copying of Vector and Matrix of number kinds.

#include "ringlib/utils/structs/vector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "ringlib/utils/buffer/sinks.h"
#include "ringlib/utils/structs/matrix.h"

namespace dkgvec::structs {
namespace {

using Bytes = std::vector<uint8_t>;

// A container under test, seen only through its public operations.
struct Encoded {
  const char* name;
  std::function<int64_t()> binarySize;
  std::function<errors::Result<Bytes>()> marshal;
  std::function<buffer::IOResult(buffer::ByteSink&)> writeTo;
  Bytes want;  // the layout, written out by hand
};

// Each closure captures c by value; that copies only the handle, so all three work on the same
// storage and keep it alive after the temporary passed in is gone.
template <class C>
Encoded of(const char* name, C c, Bytes want) {
  return {name, [c] { return c.BinarySize(); }, [c] { return c.MarshalBinary(); },
          [c](buffer::ByteSink& s) { return c.WriteTo(s); }, std::move(want)};
}

// Every layout opens with an 8-byte little-endian count. For a Matrix it counts rows, and each row
// follows as a complete vector encoding with its own count, so one empty row takes 16 bytes: count
// 1, then count 0.
std::vector<Encoded> encodedCases() {
  return {
      of("empty Vector<uint64>", Vector<uint64_t>{}, Bytes(8, 0)),
      of("empty Matrix<uint64>", Matrix<uint64_t>{}, Bytes(8, 0)),
      of("Vector<uint64>{1,258}", Vector<uint64_t>{1, 258},
         {2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0}),
      of("Matrix<uint64> rows of 1 and 3",
         Matrix<uint64_t>({Vector<uint64_t>{5}, Vector<uint64_t>{6, 7, 0x0102030405060708}}),
         {2, 0, 0, 0, 0, 0, 0, 0,                          //
          1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0,  //
          3, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0,
          7, 0, 0, 0, 0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1}),
      of("Matrix<uint64> with an empty row", Matrix<uint64_t>({Vector<uint64_t>{}}),
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
      of("Vector<int64>{-1}", Vector<int64_t>{-1},
         {1, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
      // IEEE-754 bit patterns: -0.0 is the sign bit, 1.0f is 0x3f800000.
      of("Vector<float64>{-0.0}", Vector<double>{-0.0},
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}),
      of("Vector<float32>{1}", Vector<float>{1.0f}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f}),
      of("Vector<uint32>{1,0x01020304}", Vector<uint32_t>{1, 0x01020304},
         {2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4, 3, 2, 1}),
      of("Vector<int16>{-2,3}", Vector<int16_t>{-2, 3}, {2, 0, 0, 0, 0, 0, 0, 0, 0xfe, 0xff, 3, 0}),
      of("Vector<uint8>{7,8,9}", Vector<uint8_t>{7, 8, 9}, {3, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9}),
  };
}

TEST(EncodingTest, MarshalWriteToAndBinarySizeAgreeWithTheLayout) {
  for (const Encoded& c : encodedCases()) {
    SCOPED_TRACE(c.name);
    // The hand-written layout fixes the size independently of the writing code: two int16 elements
    // give 8 + 2 * 2 = 12.
    EXPECT_EQ(c.binarySize(), static_cast<int64_t>(c.want.size()));
    auto m = c.marshal();
    ASSERT_TRUE(m.ok()) << m.error().Text();
    EXPECT_EQ(m.value(), c.want);
    buffer::BytesSink sink;
    buffer::IOResult r = c.writeTo(sink);
    EXPECT_FALSE(r.err);
    EXPECT_EQ(r.n, c.binarySize());
    EXPECT_EQ(sink.bytes, c.want);
  }
}

TEST(EncodingTest, WriteToALargeVectorLeavesNothingBuffered) {
  // 600 words: more than one 4096-byte pass of the temporary writer.
  Vector<uint64_t> v(600);
  // The factor sets bits in two places of each word, so a word lost or moved between passes
  // changes the bytes: word 599 is 0x2570257.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = i * 0x10001;
  buffer::BytesSink sink;
  buffer::IOResult r = v.WriteTo(sink);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.n, 8 + 4800);
  ASSERT_EQ(sink.bytes.size(), 4808u);
  // Offset 8 + 8 * 599 = 4800 is the low byte of the last word, 0x57, which a missing final flush
  // would lose.
  EXPECT_EQ(sink.bytes[8 + 8 * 599], static_cast<uint8_t>(599 * 0x10001));
  // This vector starts empty, so readFrom grows it in pieces of at most 512 elements: 512 first,
  // then the remaining 88.
  Vector<uint64_t> back;
  ASSERT_FALSE(back.UnmarshalBinary(sink.bytes));
  EXPECT_TRUE(back.Equal(v));
}

TEST(EncodingTest, UnmarshalOfMarshalIsEqualEvenWithTrailingBytes) {
  const Matrix<uint64_t> m({Vector<uint64_t>{1}, Vector<uint64_t>{}, Vector<uint64_t>{2, 3, 4}});
  // Equal compares bit patterns, so the NaN matches its decoded copy, which == would never do, and
  // -0.0 must keep its sign.
  const Vector<double> d{std::numeric_limits<double>::quiet_NaN(), -0.0, 1.5};
  const Vector<uint8_t> b{1, 2, 3};
  const Vector<int32_t> i{-7, 7};
  // The decoder stops once its counts are satisfied, so the tail must stay unread. Eight 0xff
  // bytes taken as a count would exceed the 2^63 limit and fail the length check.
  for (const Bytes& tail : {Bytes{}, Bytes{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 9}}) {
    auto roundTrip = [&tail](const auto& c) {
      Bytes enc = c.MarshalBinary().value();
      enc.insert(enc.end(), tail.begin(), tail.end());
      std::decay_t<decltype(c)> back;
      errors::Error err = back.UnmarshalBinary(enc);
      EXPECT_FALSE(err) << err.Text();
      EXPECT_TRUE(back.Equal(c));
    };
    roundTrip(m);
    roundTrip(d);
    roundTrip(b);
    roundTrip(i);
  }
}

TEST(EncodingTest, WriteErrorsNestWithTheirContext) {
  // Writers that run out of room at a chosen point: Buffers of a fixed size.
  struct Case {
    const char* name;
    int64_t room;
    std::function<buffer::IOResult(buffer::ByteSink&)> write;
    // Bytes written before the failure. A multi-byte word is not split: with room for 20, the
    // prefix and the first word take 16, and the 4 bytes left cannot hold the second.
    int64_t wantN;
    const char* want;
  };
  const Vector<uint64_t> v{1, 258};
  // With room for 30, the outer count (8) and the whole first row (16) fit, giving 24, and the 6
  // bytes left are too few for the second row's count. Room for 45 also takes that count and the
  // word 6, giving 40.
  const Matrix<uint64_t> m({Vector<uint64_t>{5}, Vector<uint64_t>{6, 7, 8}});
  const Vector<uint32_t> v32{1, 2};
  const Vector<uint16_t> v16{1, 2};
  const Vector<uint8_t> v8{1, 2};
  const Case cases[] = {
      {"vector prefix", 4, [&](auto& s) { return v.WriteTo(s); }, 0,
       "buffer.WriteAsUint64[int]: cannot WriteUint64: available buffer/8 is zero even after "
       "flush"},
      {"vector words", 12, [&](auto& s) { return v.WriteTo(s); }, 8,
       "buffer.WriteAsUint64Slice[uint64]: cannot WriteUint64Slice: available buffer/8 is zero "
       "even after flush"},
      {"vector second word", 20, [&](auto& s) { return v.WriteTo(s); }, 16,
       "buffer.WriteAsUint64Slice[uint64]: cannot WriteUint64Slice: available buffer/8 is zero "
       "even after flush"},
      {"matrix row prefix", 30, [&](auto& s) { return m.WriteTo(s); }, 24,
       "structs.Vector[uint64].WriteTo: buffer.WriteAsUint64[int]: cannot WriteUint64: available "
       "buffer/8 is zero even after flush"},
      {"matrix row words", 45, [&](auto& s) { return m.WriteTo(s); }, 40,
       "structs.Vector[uint64].WriteTo: buffer.WriteAsUint64Slice[uint64]: cannot "
       "WriteUint64Slice: available buffer/8 is zero even after flush"},
      {"32-bit words", 11, [&](auto& s) { return v32.WriteTo(s); }, 8,
       "buffer.WriteAsUint32Slice[uint32]: cannot WriteUint32Slice: available buffer/4 is zero "
       "even after flush"},
      {"16-bit words", 9, [&](auto& s) { return v16.WriteTo(s); }, 8,
       "buffer.WriteAsUint16Slice[uint16]: cannot WriteUint16Slice: available buffer/2 is zero "
       "even after flush"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    buffer::Buffer b = buffer::Buffer::NewBufferSize(c.room);
    buffer::IOResult r = c.write(b);
    EXPECT_EQ(r.n, c.wantN);
    EXPECT_EQ(r.err.Text(), c.want);
  }
  // Single bytes can be written in part: room for 9 takes the prefix and one of the two elements,
  // so n is 9 rather than 8. Only the start of the text is checked here.
  buffer::Buffer b = buffer::Buffer::NewBufferSize(9);
  buffer::IOResult r = v8.WriteTo(b);
  EXPECT_EQ(r.n, 9);
  EXPECT_THAT(r.err.Text(), testing::StartsWith("buffer.WriteAsUint8Slice[uint8]: "));
}

TEST(EncodingTest, SinkErrorKeepsItsIdentityThroughTheWrapping) {
  // Static because a member function of a local class cannot use an automatic variable of the
  // enclosing function.
  static const errors::Sentinel kDiskFull{"disk full"};
  class FailingSink final : public buffer::ByteSink {
   public:
    buffer::IOResult Write(std::span<const uint8_t>) override { return {0, kDiskFull}; }
  } sink;
  // Small: only the final flush reaches the sink, and its error comes back without text.
  buffer::IOResult r = Vector<uint64_t>{1}.WriteTo(sink);
  // The 16 bytes fit in the writer, so writeTo gets as far as w.Flush() and returns its error with
  // no prefix added.
  EXPECT_TRUE(r.err.Is(kDiskFull));
  EXPECT_EQ(r.err.Text(), "disk full");
  // Large: a flush between passes fails inside the bulk write of a row.
  r = Matrix<uint64_t>({Vector<uint64_t>(600)}).WriteTo(sink);
  // The two counts and 600 words make 4816 bytes, more than one pass, so the error surfaces in the
  // row's bulk write and gathers two prefixes. Is must still find the sentinel beneath them.
  EXPECT_TRUE(r.err.Is(kDiskFull));
  EXPECT_EQ(r.err.Text(),
            "structs.Vector[uint64].WriteTo: buffer.WriteAsUint64Slice[uint64]: disk full");
}

TEST(EqualTest, LengthsContentsAndBitPatterns) {
  struct Case {
    const char* name;
    bool equal;
    std::function<bool()> eq;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"same words, other storage", true,
       [] {
         return Vector<uint64_t>{1, 2}.Equal(Vector<uint64_t>{1, 2});
       }},
      {"prefix", false,
       [] {
         return Vector<uint64_t>{1, 2}.Equal(Vector<uint64_t>{1});
       }},
      {"prefix, other way", false,
       [] {
         return Vector<uint64_t>{1}.Equal(Vector<uint64_t>{1, 2});
       }},
      {"empty vs empty", true, [] { return Vector<uint64_t>{}.Equal(Vector<uint64_t>{}); }},
      {"one word differs", false,
       [] {
         return Vector<uint64_t>{1, 2}.Equal(Vector<uint64_t>{1, 3});
       }},
      {"+0 vs -0", false, [] { return Vector<double>{0.0}.Equal(Vector<double>{-0.0}); }},
      {"NaN same bits", true, [nan] { return Vector<double>{nan}.Equal(Vector<double>{nan}); }},
      {"NaN other bits", false, [nan] { return Vector<double>{nan}.Equal(Vector<double>{-nan}); }},
      {"float32 +0 vs -0", false, [] { return Vector<float>{0.0f}.Equal(Vector<float>{-0.0f}); }},
      {"matrix row prefix", false,
       [] {
         return Matrix<uint64_t>({Vector<uint64_t>{1}, Vector<uint64_t>{2}})
             .Equal(Matrix<uint64_t>({Vector<uint64_t>{1}}));
       }},
      {"matrix rows of other lengths", false,
       [] {
         // Both sides hold 1, 2, 3 in the same order over two rows; only the row boundary differs,
         // so comparing flattened contents would call them equal.
         return Matrix<uint64_t>({Vector<uint64_t>{1, 2}, Vector<uint64_t>{3}})
             .Equal(Matrix<uint64_t>({Vector<uint64_t>{1}, Vector<uint64_t>{2, 3}}));
       }},
      {"matrix same rows, other storage", true,
       [] { return Matrix<uint64_t>(2, 3).Equal(Matrix<uint64_t>(2, 3)); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.eq(), c.equal) << c.name;
}

TEST(EqualTest, SelfAndSharedHandles) {
  // A NaN differs from itself under ==. Here Equal returns true before looking at the elements,
  // since both sides own the same storage.
  const Vector<double> v{std::numeric_limits<double>::quiet_NaN()};
  EXPECT_TRUE(v.Equal(v));
  const Vector<double> alias = v;
  EXPECT_TRUE(alias.Aliases(v));
  EXPECT_TRUE(alias.Equal(v));
  const Matrix<uint64_t> m(3, 4);
  EXPECT_TRUE(m.Equal(m));
  const Matrix<uint64_t> malias = m;
  EXPECT_TRUE(malias.Equal(m));
}

TEST(CopyTest, HandleCopySharesAndCopyNewIsDeep) {
  const Vector<uint64_t> v{1, 2, 3};
  const Vector<uint64_t> shared = v;
  // The const operator[] returns a mutable reference, so even a const handle can write to the
  // shared elements.
  shared[0] = 10;
  EXPECT_EQ(v[0], 10u);  // a change through one handle shows through the other

  const Vector<uint64_t> deep = v.CopyNew();
  EXPECT_TRUE(deep.Equal(v));
  EXPECT_FALSE(deep.Aliases(v));
  deep[1] = 20;
  EXPECT_EQ(v[1], 2u);
  EXPECT_FALSE(deep.Equal(v));

  const Matrix<uint64_t> m({Vector<uint64_t>{1}, Vector<uint64_t>{2, 3}});
  const Matrix<uint64_t> mdeep = m.CopyNew();
  EXPECT_TRUE(mdeep.Equal(m));
  ASSERT_EQ(mdeep.size(), 2u);
  EXPECT_EQ(mdeep[1].size(), 2u);
  // Copying the row handles alone would leave each row shared with m. The rows are non-empty, so
  // differing data() pointers mean separate storage.
  for (std::size_t i = 0; i < m.size(); ++i) EXPECT_NE(mdeep[i].data(), m[i].data());
  mdeep[1][1] = 30;
  EXPECT_EQ(m[1][1], 3u);
  const Matrix<uint64_t> mshared = m;
  mshared[0][0] = 40;
  EXPECT_EQ(m[0][0], 40u);
}

TEST(CopyTest, MatrixRowsHaveTheirOwnStorage) {
  const Matrix<uint64_t> m(3, 4);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m[i].size(), 4u);
    // Each pair of rows is compared once: (0,1), (0,2) and (1,2). Filling a matrix with copies of
    // one row handle would make them all alias.
    for (std::size_t j = i + 1; j < 3; ++j) EXPECT_FALSE(m[i].Aliases(m[j]));
  }
  m[0][0] = 1;
  EXPECT_EQ(m[1][0], 0u);
}

}  // namespace
}  // namespace dkgvec::structs
