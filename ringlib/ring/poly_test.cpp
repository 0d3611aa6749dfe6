// Poly's layout, copying, equality and encoding, and the containers of Poly built on it.

#include "ringlib/ring/poly.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ringlib/utils/buffer/sinks.h"
#include "ringlib/utils/structs/matrix.h"
#include "ringlib/utils/structs/vector.h"
#include "testing/decode_cuts.h"
#include "testing/modulus_q.h"
#include "testing/wire.h"

namespace dkgvec::ring {
namespace {

using testutil::kQ;
using testutil::LE64;

using Bytes = std::vector<uint8_t>;
using structs::Matrix;
using structs::Vector;
using testing::ElementsAre;

// The default of 8 bytes covers one encoded word. The result is a view into b, so b must outlive
// it.
std::span<const uint8_t> at(const Bytes& b, std::size_t off, std::size_t n = 8) {
  return std::span(b).subspan(off, n);
}

// Word i of row r holds base + 1000·r + i, so values stay distinct across rows of up to 1000 words
// and a misplaced word or row shows up in a comparison. For example, filled(8, 1, 1) ends in 1 +
// 1000 + 7 = 1008.
Poly filled(int64_t n, int64_t level, uint64_t base) {
  Poly p = NewPoly(n, level);
  for (std::size_t r = 0; r < p.Coeffs.size(); ++r)
    for (std::size_t i = 0; i < p.Coeffs[r].size(); ++i) p.Coeffs[r][i] = base + 1000 * r + i;
  return p;
}

TEST(PolyTest, ZeroPolyOfDegree256Encodes) {
  const Poly p = NewPoly(256, 0);
  EXPECT_EQ(p.N(), 256);
  EXPECT_EQ(p.Level(), 0);
  // 8 bytes of row count, 8 of row length and 256 · 8 = 2048 of words make 2064.
  EXPECT_EQ(p.BinarySize(), 2064);
  const Bytes enc = p.MarshalBinary().value();
  ASSERT_EQ(enc.size(), 2064u);
  EXPECT_THAT(at(enc, 0), ElementsAre(1, 0, 0, 0, 0, 0, 0, 0));
  // The row length 256 in little-endian order: its low byte is 0 and its second byte is 1.
  EXPECT_THAT(at(enc, 8), ElementsAre(0, 1, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(Bytes(enc.begin() + 16, enc.end()), Bytes(2048, 0));
}

TEST(PolyTest, CoefficientsLandAtTheirOffsets) {
  const Poly p = NewPoly(256, 0);
  const Bytes zero = p.MarshalBinary().value();
  // Writing through a const Poly works because it is a handle: const covers the handle, not the
  // words it refers to.
  p.Coeffs[0][0] = 1;
  Bytes enc = p.MarshalBinary().value();
  // Word 0 starts after the two 8-byte counts, so only byte 16, its lowest, may differ from the
  // zero encoding.
  for (std::size_t i = 0; i < enc.size(); ++i)
    EXPECT_EQ(enc[i], i == 16 ? 1 : zero[i]) << "byte " << i;

  p.Coeffs[0][0] = 0;
  p.Coeffs[0][255] = kQ - 1;
  enc = p.MarshalBinary().value();
  // Word 255 sits at 16 + 255 · 8 = 2056. The expected bytes, read little-endian, are 2^48 +
  // 0x4A00, so this also checks a value wider than 32 bits.
  EXPECT_THAT(at(enc, 2056), ElementsAre(0x00, 0x4A, 0, 0, 0, 0, 0x01, 0x00));
  EXPECT_EQ(Bytes(enc.begin(), enc.begin() + 2056), Bytes(zero.begin(), zero.begin() + 2056));
}

TEST(PolyTest, ThreeRowsOfFour) {
  const Poly p = NewPoly(4, 2);
  EXPECT_EQ(p.Level(), 2);
  EXPECT_EQ(p.N(), 4);
  ASSERT_EQ(p.Coeffs.size(), 3u);
  for (std::size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(p.Coeffs[r].size(), 4u);
    // Each pair of rows must start at a different address, since rows sharing storage would
    // overwrite one another.
    for (std::size_t s = r + 1; s < 3; ++s) EXPECT_NE(p.At(r).data(), p.At(s).data());
  }
  // 8 bytes of row count plus three rows of 8 + 4 · 8 = 40 bytes make 128. The loop below builds
  // the same layout by hand, the resize adding each row's 32 zero bytes.
  EXPECT_EQ(p.BinarySize(), 128);
  Bytes want = LE64(3);
  for (int r = 0; r < 3; ++r) {
    const Bytes row = LE64(4);
    want.insert(want.end(), row.begin(), row.end());
    want.resize(want.size() + 32, 0);
  }
  EXPECT_EQ(p.MarshalBinary().value(), want);
}

TEST(PolyTest, WriteToAPlainSinkHoldsEverythingOnReturn) {
  const Poly p = filled(256, 1, 5);
  buffer::BytesSink sink;
  buffer::IOResult r = p.WriteTo(sink);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.n, p.BinarySize());
  // The count alone would not show bytes left in the writer's buffer, as it is taken before the
  // flush, so the sink's contents are compared too.
  EXPECT_EQ(sink.bytes, p.MarshalBinary().value());
}

TEST(PolyTest, CopyNewEqualAndSharing) {
  const Poly p = filled(8, 1, 1);
  EXPECT_TRUE(p.Equal(p));

  const Poly c = p.CopyNew();
  EXPECT_TRUE(c.Equal(p));
  for (std::size_t r = 0; r < 2; ++r) EXPECT_NE(c.At(r).data(), p.At(r).data());
  // Flipping the lowest bit turns 1008 into 1009 in the copy. The source must still hold 1008,
  // which shows that CopyNew does not share rows.
  c.Coeffs[1][7] ^= 1;
  EXPECT_FALSE(c.Equal(p));
  EXPECT_EQ(p.Coeffs[1][7], 1u + 1000 + 7);

  const Poly shared = p;  // a copied record shares the rows
  shared.Coeffs[0][0] = 99;
  EXPECT_EQ(p.Coeffs[0][0], 99u);
  EXPECT_TRUE(shared.Equal(p));
}

// NewPolyVector: count zero polynomials of the shape NewPoly gives, each row its own words
// though all share one allocation; they encode as any vector of such polynomials, and a copy
// of one element shares its rows while CopyNew does not.
TEST(PolyTest, NewPolyVectorGivesApartZeroPolynomials) {
  const structs::Vector<Poly> v = NewPolyVector(8, 1, 3);
  ASSERT_EQ(v.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(v[i].Coeffs.size(), 2u);
    for (std::size_t r = 0; r < 2; ++r) {
      ASSERT_EQ(v[i].Coeffs[r].size(), 8u);
      // Each row's last word gets its own tag: 0, 1, 10, 11, 20 and 21. All are written before any
      // is read back, so a later write landing in an earlier row would be noticed.
      v[i].Coeffs[r][7] = 10 * i + r;
    }
  }
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t r = 0; r < 2; ++r) {
      EXPECT_EQ(v[i].Coeffs[r][7], 10 * i + r);
      // The first word must still be zero: a row overlapping the start of its neighbour would have
      // put a tag there.
      EXPECT_EQ(v[i].Coeffs[r][0], 0u);
    }
  // The same values in three separately allocated polynomials must encode to the same bytes, so
  // the shared allocation stays invisible on the wire.
  structs::Vector<Poly> apart(std::vector<Poly>{NewPoly(8, 1), NewPoly(8, 1), NewPoly(8, 1)});
  for (std::size_t i = 0; i < 3; ++i) apart[i].Copy(v[i]);
  EXPECT_EQ(testutil::Wire(v), testutil::Wire(apart));
  EXPECT_TRUE(v.Equal(apart));

  const Poly shared = v[1];
  shared.Coeffs[0][0] = 5;
  EXPECT_EQ(v[1].Coeffs[0][0], 5u);
  const Poly own = v[1].CopyNew();
  own.Coeffs[0][0] = 6;
  EXPECT_EQ(v[1].Coeffs[0][0], 5u);
  EXPECT_TRUE(NewPolyVector(256, 0, 0).empty());
}

TEST(PolyTest, RowCountMatters) {
  const Poly one = NewPoly(4, 0);
  const Poly two = NewPoly(4, 1);
  EXPECT_FALSE(one.Equal(two));
  EXPECT_FALSE(two.Equal(one));
  // Both sides are all zeros with one row each, so only the row lengths, 4 and 5, can make them
  // unequal.
  EXPECT_FALSE(NewPoly(4, 0).Equal(NewPoly(5, 0)));
  EXPECT_TRUE(NewPoly(4, 1).Equal(NewPoly(4, 1)));
}

TEST(PolyTest, RoundTripKeepsRowStorage) {
  const Poly src = filled(256, 0, 7);
  Bytes enc = src.MarshalBinary().value();
  enc.push_back(0xff);  // trailing bytes are ignored

  Poly dst = NewPoly(256, 0);
  // The address is kept to show that decoding a matching shape refills the existing row. Were the
  // row replaced, other handles on it would no longer see the decoded words.
  const uint64_t* row = dst.At(0).data();
  ASSERT_FALSE(dst.UnmarshalBinary(enc));
  EXPECT_TRUE(dst.Equal(src));
  EXPECT_EQ(dst.At(0).data(), row);

  // Also through a plain source that delivers a few bytes per read.
  Poly streamed = NewPoly(256, 0);
  const uint64_t* srow = streamed.At(0).data();
  // Five bytes per read does not divide the 8-byte word, so counts and coefficients arrive split
  // across reads and must be reassembled.
  buffer::BytesSource source(enc, 5);
  buffer::IOResult r = streamed.ReadFrom(source);
  EXPECT_FALSE(r.err);
  // The input has 2065 bytes, and the count leaves out the trailing one.
  EXPECT_EQ(r.n, 2064);
  EXPECT_TRUE(streamed.Equal(src));
  EXPECT_EQ(streamed.At(0).data(), srow);

  // Any shape the input declares is accepted.
  Poly empty;
  ASSERT_FALSE(empty.UnmarshalBinary(filled(3, 2, 1).MarshalBinary().value()));
  EXPECT_TRUE(empty.Equal(filled(3, 2, 1)));
}

using testutil::CutRegion;
using testutil::ExpectEveryCut;

// Pieces of the expected error texts: kPrefix for a cut inside a count or length, kWords for a cut
// inside a row's words, kRow and kElem for the context put in front by the enclosing reads. A
// polynomial read directly adds no context of its own; kElem appears when a vector reads it as an
// element.
const std::string kPrefix = "buffer.ReadAsUint64[int]: EOF";
const std::string kRow = "structs.Vector[uint64].ReadFrom: ";
const std::string kWords = "buffer.ReadAsUint64Slice[uint64]: EOF";
const std::string kElem = "ring.Poly.ReadFrom: ";

TEST(PolyTest, TruncatedEncodingNamesWhereItEnds) {
  // Rows at 8 + 40·r: an 8-byte length, then four words.
  std::vector<CutRegion> regions = {{8, kPrefix}};
  // Each region is listed by the offset where it ends. Row r's length ends at 16 + 40·r and its
  // words at 48 + 40·r, so the last region ends at 128, the full size. A cut at 20 bytes, for
  // instance, falls in row 0's first word and reports kRow + kWords.
  for (std::size_t r = 0; r < 3; ++r) {
    regions.push_back({16 + 40 * r, kRow + kPrefix});
    regions.push_back({48 + 40 * r, kRow + kWords});
  }
  ExpectEveryCut(filled(4, 2, 1).MarshalBinary().value(), regions,
                 [](std::span<const uint8_t> p) { return NewPoly(4, 2).UnmarshalBinary(p); });
}

TEST(PolyContainersTest, EmptyContainersAreEightZeroBytes) {
  EXPECT_EQ(Matrix<Poly>().MarshalBinary().value(), Bytes(8, 0));
  EXPECT_EQ(Matrix<Poly>().BinarySize(), 8);
  EXPECT_EQ(Vector<Poly>().MarshalBinary().value(), Bytes(8, 0));
}

TEST(PolyContainersTest, VectorOfTwoPolysLayout) {
  const Vector<Poly> v{filled(256, 0, 1), filled(256, 0, 5000)};
  // The vector's 8-byte count plus two polynomials of 2064 bytes each: 8 + 2 · 2064 = 4136.
  EXPECT_EQ(v.BinarySize(), 4136);
  buffer::BytesSink sink;
  buffer::IOResult r = v.WriteTo(sink);  // a plain sink: nothing may stay behind in the wrapper
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.n, 4136);
  const Bytes& enc = sink.bytes;
  ASSERT_EQ(enc.size(), 4136u);
  EXPECT_EQ(enc, v.MarshalBinary().value());
  // The second polynomial starts at 8 + 2064 = 2072 and repeats the first one's layout: row count,
  // row length, words. Its last word is at 2088 + 8 · 255 = 4128 and holds 5000 + 255 = 5255.
  const struct {
    std::size_t off;
    uint64_t v;
  } fields[] = {{0, 2},    {8, 1},      {16, 256},    {24, 1},     {24 + 8 * 255, 256},
                {2072, 1}, {2080, 256}, {2088, 5000}, {4128, 5255}};
  for (const auto& f : fields) {
    const std::span<const uint8_t> got = at(enc, f.off);
    EXPECT_EQ(Bytes(got.begin(), got.end()), LE64(f.v)) << "offset " << f.off;
  }
}

TEST(PolyContainersTest, ProtocolSizes) {
  Vector<Poly> seven;
  for (int i = 0; i < 7; ++i) seven.PushBack(NewPoly(256, 0));
  // 8 + 7 · 2064 = 14456 for the vector; eight such rows behind another 8-byte count give 8 + 8 ·
  // 14456 = 115656 below.
  EXPECT_EQ(seven.BinarySize(), 14456);
  Matrix<Poly> a;
  for (int i = 0; i < 8; ++i) a.PushBack(seven.CopyNew());
  EXPECT_EQ(a.BinarySize(), 115656);
  auto enc = a.MarshalBinary();
  ASSERT_TRUE(enc.ok());
  EXPECT_EQ(enc.value().size(), 115656u);
  buffer::BytesSink sink;
  EXPECT_EQ(a.WriteTo(sink).n, 115656);
  EXPECT_EQ(sink.bytes, enc.value());
}

TEST(PolyContainersTest, RoundTripCopyAndEqual) {
  // The shapes are uneven on purpose: rows of two, zero and one polynomials, with differing levels
  // and lengths, so each count must be decoded where it stands.
  const Matrix<Poly> m({Vector<Poly>{filled(4, 0, 1), filled(4, 1, 2)}, Vector<Poly>{},
                        Vector<Poly>{filled(2, 0, 3)}});
  Bytes enc = m.MarshalBinary().value();
  enc.insert(enc.end(), {1, 2, 3});
  Matrix<Poly> back;
  ASSERT_FALSE(back.UnmarshalBinary(enc));
  EXPECT_TRUE(back.Equal(m));
  EXPECT_TRUE(m.Equal(m));

  const Vector<Poly> v{filled(4, 0, 1), filled(4, 0, 2)};
  EXPECT_TRUE(v.Equal(v));
  EXPECT_FALSE(v.Equal(Vector<Poly>{filled(4, 0, 1)}));  // a prefix
  const Vector<Poly> c = v.CopyNew();
  EXPECT_TRUE(c.Equal(v));
  // Changes the copy's last word from 5 to 6; the original must still match a fresh filled(4, 0,
  // 2).
  c[1].Coeffs[0][3] += 1;
  EXPECT_FALSE(c.Equal(v));
  EXPECT_TRUE(v[1].Equal(filled(4, 0, 2)));  // the source is unchanged

  // Reading into a vector of the right shape refills the polynomials in place.
  Vector<Poly> dst{NewPoly(4, 0), NewPoly(4, 0)};
  const uint64_t* row = dst[1].At(0).data();
  ASSERT_FALSE(dst.UnmarshalBinary(v.MarshalBinary().value()));
  EXPECT_TRUE(dst.Equal(v));
  EXPECT_EQ(dst[1].At(0).data(), row);
}

TEST(PolyContainersTest, TruncatedVectorOfPolys) {
  // Two polys of one row of two words: 8 + 2·(8 + 8 + 16) = 72 bytes.
  const Vector<Poly> v{filled(2, 0, 1), filled(2, 0, 2)};
  std::vector<CutRegion> regions = {{8, kPrefix}};
  // Polynomial k starts at 8 + 32·k. Its row count ends 8 bytes later, its row length 16 and its
  // two words 32, so for k = 1 the ends are 48, 56 and 72.
  for (std::size_t k = 0; k < 2; ++k) {
    regions.push_back({16 + 32 * k, kElem + kPrefix});
    regions.push_back({24 + 32 * k, kElem + kRow + kPrefix});
    regions.push_back({40 + 32 * k, kElem + kRow + kWords});
  }
  ExpectEveryCut(v.MarshalBinary().value(), regions,
                 [](std::span<const uint8_t> p) { return Vector<Poly>().UnmarshalBinary(p); });

  // Polys with no rows: every cut past the count falls in some poly's row count.
  const Vector<Poly> empties{Poly{}, Poly{}, Poly{}};
  // The three row counts fill bytes 8 to 31, so the encoding is 32 bytes long.
  ExpectEveryCut(empties.MarshalBinary().value(), {{8, kPrefix}, {32, kElem + kPrefix}},
                 [](std::span<const uint8_t> p) { return Vector<Poly>().UnmarshalBinary(p); });

  // A matrix row of polys adds its own context.
  const Bytes menc = Matrix<Poly>(std::vector<Vector<Poly>>{v}).MarshalBinary().value();
  // The matrix count, vector count and polynomial row count take 24 bytes, so a cut at 30 leaves
  // six of the row length's eight bytes. The error then names each enclosing level, outermost
  // first.
  errors::Error err = Matrix<Poly>().UnmarshalBinary(std::span(menc).first(30));
  EXPECT_EQ(err.Text(), "structs.Vector[ring.Poly].ReadFrom: " + kElem + kRow + kPrefix);
}

TEST(PolyContainersTest, HostileCountsFailCleanly) {
  auto input = [](std::initializer_list<uint64_t> words) {
    Bytes b;
    for (uint64_t w : words) {
      const Bytes e = LE64(w);
      b.insert(b.end(), e.begin(), e.end());
    }
    return b;
  };
  // The first two counts do not fit a signed 64-bit integer, and 2^63 · 8 wraps to 0 in 64 bits.
  // The third, 10^12, fits even as a byte size but far exceeds what the input holds. Each must
  // give an error from both entry points.
  for (uint64_t count : {uint64_t{1} << 63, ~uint64_t{0}, uint64_t{1000000000000}}) {
    SCOPED_TRACE(count);
    // As the number of polys, as a poly's row count, and as a row's length: 24 bytes each.
    for (const Bytes& in : {input({count, 0, 0}), input({1, count, 0}), input({1, 1, count})}) {
      EXPECT_TRUE(Vector<Poly>().UnmarshalBinary(in));
      buffer::BytesSource src(in);
      EXPECT_TRUE(Vector<Poly>().ReadFrom(src).err);
    }
  }
}

TEST(PolyContainersTest, ElementWriteErrorsAreWrapped) {
  const Vector<Poly> v{NewPoly(256, 0)};
  // Room for the counts and nine words of the first row.
  buffer::Buffer b = buffer::Buffer::NewBufferSize(8 + 8 + 8 + 72 + 4);
  buffer::IOResult r = v.WriteTo(b);
  EXPECT_EQ(r.n, 96);
  EXPECT_EQ(r.err.Text(),
            "ring.Poly.WriteTo: structs.Vector[uint64].WriteTo: buffer.WriteAsUint64Slice[uint64]: "
            "cannot WriteUint64Slice: available buffer/8 is zero even after flush");
}

}  // namespace
}  // namespace dkgvec::ring
