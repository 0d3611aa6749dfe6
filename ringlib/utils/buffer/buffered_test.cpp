// BufferedWriter and BufferedReader over plain sinks and sources, driven by the word functions.

#include "ringlib/utils/buffer/buffered.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "ringlib/utils/buffer/sinks.h"
#include "ringlib/utils/buffer/words.h"
#include "testing/wire.h"

namespace dkgvec::buffer {
namespace {

using testutil::LE64;

using Bytes = std::vector<uint8_t>;

// The tests find this error again with Is, which compares addresses, so every check must use this
// one object.
inline const errors::Sentinel kDiskFull{"disk full"};

// Keeps every Write call separately; optionally fails, or takes at most `take` bytes.
class RecordingSink final : public ByteSink {
 public:
  // A failing call returns before anything is recorded, so calls holds just what the sink
  // accepted. A call cut by take reports the smaller count with no error, which is the case the
  // short-write test needs.
  IOResult Write(std::span<const uint8_t> p) override {
    if (fail) return {0, kDiskFull};
    const std::size_t m = p.size() < take ? p.size() : take;
    calls.emplace_back(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(m));
    return {static_cast<int64_t>(m), {}};
  }
  Bytes all() const {
    Bytes out;
    for (const Bytes& c : calls) out.insert(out.end(), c.begin(), c.end());
    return out;
  }
  std::vector<Bytes> calls;
  bool fail = false;
  std::size_t take = SIZE_MAX;
};

// Word i repeats the byte i % 251 eight times and adds i << 40, so words 251 places apart still
// differ: word 0 is 0, word 1 is 0x0101020101010101 and word 251 is 251 << 40. A skipped, repeated
// or byte-swapped word therefore shows up in a comparison.
std::vector<uint64_t> sampleWords(std::size_t n) {
  std::vector<uint64_t> ws(n);
  for (std::size_t i = 0; i < n; ++i) ws[i] = 0x0101010101010101ull * (i % 251) + (i << 40);
  return ws;
}

// The 4096-byte buffer holds 512 words. The first pass fills it and flushes because 88 words are
// still to come; the last pass writes those 704 bytes and returns without a flush, so they reach
// the sink with the explicit Flush.
TEST(BufferedWriterTest, LongSliceFlushesFullPassesAndHoldsTheRest) {
  RecordingSink sink;
  BufferedWriter w(sink);
  EXPECT_EQ(w.Available(), 4096);
  const std::vector<uint64_t> ws = sampleWords(600);
  IOResult r = WriteUint64Slice(w, ws);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.n, 4800);
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0].size(), 4096u);
  EXPECT_EQ(w.Buffered(), 704);
  EXPECT_FALSE(w.Flush());
  ASSERT_EQ(sink.calls.size(), 2u);
  EXPECT_EQ(sink.calls[1].size(), 704u);
  EXPECT_EQ(sink.all(), LE64(ws));
}

// With 4 bytes free, an 8-byte word has no room (4 / 8 is 0), so the flush comes first and carries
// the 4092 filler bytes. A 4-byte element still fits (4 / 4 is 1), so that flush carries 4096.
TEST(BufferedWriterTest, FourBytesFreeFlushesBeforeAWholeWord) {
  struct Case {
    const char* name;
    IOResult (*op)(Writer&);
    std::size_t firstFlush;  // bytes the sink receives first
    // For example, 258 is 0x0102, which gives the bytes 2, 1 and six zeros.
    Bytes expectTail;        // encoding of what follows the 4092 filler bytes
  };
  const Case cases[] = {
      {"WriteUint64",
       [](Writer& w) { return WriteUint64(w, 258); },
       4092,
       {2, 1, 0, 0, 0, 0, 0, 0}},
      {"WriteUint64Slice",
       [](Writer& w) {
         return WriteUint64Slice(w, std::vector<uint64_t>{1, 2});
       },
       4092, LE64({1, 2})},
      // One element goes into the 4 free bytes, then the flush, then the rest.
      {"WriteUint32Slice",
       [](Writer& w) {
         return WriteUint32Slice(w, std::vector<uint32_t>{0x0a0b0c0d, 2, 3});
       },
       4096,
       {0x0d, 0x0c, 0x0b, 0x0a, 2, 0, 0, 0, 3, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    BufferedWriter w(sink);
    // The filler value 0xee occurs in none of the tails, so a misplaced byte cannot pass for
    // filler.
    ASSERT_FALSE(w.Write(Bytes(4092, 0xee)).err);
    ASSERT_EQ(w.Available(), 4);
    IOResult r = c.op(w);
    EXPECT_FALSE(r.err);
    EXPECT_EQ(r.n, static_cast<int64_t>(c.expectTail.size()));
    // Checked before the Flush below, while the rest of the tail is still waiting in the buffer.
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].size(), c.firstFlush);
    EXPECT_FALSE(w.Flush());
    Bytes want(4092 + c.expectTail.size(), 0xee);
    std::copy(c.expectTail.begin(), c.expectTail.end(), want.begin() + 4092);
    EXPECT_EQ(sink.all(), want);
  }
}

// The slice writer tests for remaining elements before it looks at the free space, so an empty
// slice succeeds even with no room. Filling the buffer to exactly 4096 bytes must not flush by
// itself either, or the last check would fail.
TEST(BufferedWriterTest, EmptySliceOnAFullWriterDoesNotFlush) {
  RecordingSink sink;
  BufferedWriter w(sink);
  ASSERT_FALSE(w.Write(Bytes(4096, 1)).err);
  ASSERT_EQ(w.Available(), 0);
  EXPECT_FALSE(WriteUint64Slice(w, std::vector<uint64_t>{}).err);
  EXPECT_FALSE(WriteUint32Slice(w, std::vector<uint32_t>{}).err);
  EXPECT_TRUE(sink.calls.empty());
}

// Both the identity and the text of the sink's error must survive the way through the buffer,
// since callers test the cause with Is.
TEST(BufferedWriterTest, SinkErrorsComeBackUnchanged) {
  RecordingSink sink;
  sink.fail = true;
  BufferedWriter w(sink);
  // The first pass fills the buffer; its flush fails: the pass's count, the sink's error.
  IOResult r = WriteUint64Slice(w, sampleWords(600));
  EXPECT_EQ(r.n, 4096);
  EXPECT_TRUE(r.err.Is(kDiskFull));
  EXPECT_EQ(r.err.Text(), "disk full");
  // The failure sticks.
  EXPECT_TRUE(w.Flush().Is(kDiskFull));
  r = WriteUint64(w, 1);
  EXPECT_EQ(r.n, 0);
  EXPECT_TRUE(r.err.Is(kDiskFull));
}

TEST(BufferedWriterTest, SinkTakingLessWithoutErrorIsAShortWrite) {
  // With 100 the sink makes some progress and with 0 none; both must end in an error, not in
  // endless retries.
  for (std::size_t take : {std::size_t{100}, std::size_t{0}}) {
    SCOPED_TRACE(take);
    RecordingSink sink;
    sink.take = take;
    BufferedWriter w(sink);
    // Larger than the buffer: goes to the sink directly.
    IOResult r = w.Write(Bytes(5000, 3));
    EXPECT_TRUE(r.err);
    EXPECT_EQ(r.err.Text(), "short write");
    // The count is what the sink took, not the 5000 bytes offered.
    EXPECT_EQ(r.n, static_cast<int64_t>(take));

    RecordingSink sink2;
    sink2.take = take;
    BufferedWriter w2(sink2);
    // These 200 bytes fit in the buffer, so Write succeeds and the shortfall appears at the Flush.
    ASSERT_FALSE(w2.Write(Bytes(200, 3)).err);
    EXPECT_EQ(w2.Flush().Text(), "short write");
  }
}

// No read from the source yields a whole 8-byte word, so each Peek has to gather several. The 1100
// words are used up exactly: 1 single, 1000 as a slice, 50 as halves and 49 as quarters.
TEST(BufferedReaderTest, ShortReadsFromTheSourceStillFillSlices) {
  const std::vector<uint64_t> ws = sampleWords(1100);  // more than two 4096-byte passes
  const Bytes enc = LE64(ws);
  for (std::size_t maxRead = 1; maxRead <= 7; ++maxRead) {
    SCOPED_TRACE(maxRead);
    BytesSource src(enc, maxRead);
    BufferedReader r(src);
    EXPECT_EQ(r.Size(), 4096);
    uint64_t first = 0;
    IOResult res = ReadUint64(r, &first);
    EXPECT_FALSE(res.err);
    EXPECT_EQ(first, ws[0]);
    std::vector<uint64_t> got(1000);
    res = ReadUint64Slice(r, got);
    EXPECT_FALSE(res.err);
    EXPECT_EQ(res.n, 8000);
    // Offset by one because ws[0] was already consumed by ReadUint64.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), ws.begin() + 1));
    // The remaining 99 words, read as 32- and 16-bit halves and quarters.
    std::vector<uint32_t> halves(2 * 50);
    res = ReadUint32Slice(r, halves);
    EXPECT_FALSE(res.err);
    EXPECT_EQ(res.n, 400);
    for (std::size_t i = 0; i < 50; ++i) {
      // The low half comes first in little-endian order, and 1001 words have been consumed before
      // it.
      EXPECT_EQ(halves[2 * i], static_cast<uint32_t>(ws[1001 + i]));
      EXPECT_EQ(halves[2 * i + 1], static_cast<uint32_t>(ws[1001 + i] >> 32));
    }
    std::vector<uint16_t> quarters(4 * 49);
    res = ReadUint16Slice(r, quarters);
    EXPECT_FALSE(res.err);
    // The last quarter holds the top 16 bits of the last word, which are the final two bytes of
    // the input.
    EXPECT_EQ(quarters.back(), static_cast<uint16_t>(ws[1099] >> 48));
    // Input exhausted.
    res = ReadUint64(r, &first);
    EXPECT_TRUE(res.err.Is(ErrEOF));
  }
}

// The slice asks for 24 bytes and the source has 16, so the Peek fails and the read returns before
// decoding: got stays zero although n is 16.
TEST(BufferedReaderTest, SliceBeyondTheSourceEndsWithEOF) {
  const Bytes enc = LE64({1, 2});
  BytesSource src(enc, 3);
  BufferedReader r(src);
  uint64_t got[3] = {};
  IOResult res = ReadUint64Slice(r, got);
  EXPECT_TRUE(res.err.Is(ErrEOF));
  EXPECT_EQ(res.n, 16);  // bytes the failed peek held
}

TEST(BufferedReaderTest, PeekDiscardAndReadAgainstTheSource) {
  Bytes enc(6000);
  // The values wrap at 256, so byte i holds i % 256: 255 at 4095 and 136 at 5000.
  std::iota(enc.begin(), enc.end(), 0);
  BytesSource src(enc, 7);
  BufferedReader r(src);

  // A look-ahead of the full buffer size must work, and it consumes nothing: the Discard below
  // still counts from byte 0.
  auto [v, err] = r.Peek(4096);
  EXPECT_FALSE(err);
  ASSERT_EQ(v.size(), 4096u);
  EXPECT_EQ(v[4095], static_cast<uint8_t>(4095));

  // More than the buffer holds, so Discard has to go on through the source.
  IOResult d = r.Discard(5000);
  EXPECT_EQ(d.n, 5000);
  EXPECT_FALSE(d.err);

  // Read may return less than asked, without an error; ReadUint8Slice passes that through.
  uint8_t buf[100];
  IOResult rd = ReadUint8Slice(r, buf);
  EXPECT_FALSE(rd.err);
  EXPECT_GT(rd.n, 0);
  EXPECT_LE(rd.n, 100);
  EXPECT_EQ(buf[0], static_cast<uint8_t>(5000));
  const int64_t left = 1000 - rd.n;

  // 2000 is within Size(), so the error comes from the end of the input, and the bytes that are
  // left come back with it.
  auto [tail, terr] = r.Peek(2000);
  EXPECT_TRUE(terr.Is(ErrEOF));
  EXPECT_EQ(static_cast<int64_t>(tail.size()), left);

  d = r.Discard(2000);
  // Discard counts the bytes it really dropped, even when it ends in an error.
  EXPECT_EQ(d.n, left);
  EXPECT_TRUE(d.err.Is(ErrEOF));
}

TEST(BufferedReaderTest, EmptySliceDoesNotTouchTheSource) {
  class NoSource final : public ByteSource {
   public:
    IOResult Read(std::span<uint8_t>) override {
      // Counting the calls also catches a read made by the BufferedReader constructor.
      ++reads;
      return {0, ErrEOF};
    }
    int reads = 0;
  } src;
  BufferedReader r(src);
  EXPECT_FALSE(ReadUint64Slice(r, std::span<uint64_t>()).err);
  EXPECT_FALSE(ReadUint32Slice(r, std::span<uint32_t>()).err);
  EXPECT_EQ(src.reads, 0);
}

}  // namespace
}  // namespace dkgvec::buffer
