// ReadFrom of one container type (fuzzed_type.h) through a BufferedReader over a source that
// returns short reads. The first input byte shapes the stream, the rest is the encoding:
//   bits 0-3  at most 1..16 bytes per source Read
//   bit 4     a 16-byte reader buffer instead of 4096 (look-ahead smaller than one row)
//   bit 5     pass the plain source and let the container wrap it itself
// The decode must agree with a decode of the same bytes from a Buffer, re-encode to the consumed
// prefix, and leave the reader exactly after it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/fuzzed_type.h"
#include "ringlib/utils/buffer/buffered.h"
#include "ringlib/utils/buffer/sinks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace dkgvec;
  if (size == 0) return 0;
  const uint8_t shape = data[0];
  const std::size_t maxRead = 1 + (shape & 0x0f);
  const int64_t bufSize = (shape & 0x10) ? 16 : buffer::kDefaultBufferSize;
  const bool selfWrapped = (shape & 0x20) != 0;
  const std::span<const uint8_t> in(data + 1, size - 1);

  buffer::BytesSource src(in, maxRead);
  buffer::BufferedReader br(src, bufSize);
  fuzz::Fuzzed streamed;
  const buffer::IOResult r = selfWrapped ? streamed.ReadFrom(src) : streamed.ReadFrom(br);

  fuzz::Fuzzed direct;
  buffer::Buffer b = buffer::Buffer::NewBuffer(in);
  const buffer::IOResult rd = direct.ReadFrom(b);
  FUZZ_CHECK(static_cast<bool>(r.err) == static_cast<bool>(rd.err));
  if (r.err) return 0;

  FUZZ_CHECK(r.n == rd.n);
  FUZZ_CHECK(streamed.Equal(direct));
  const auto consumed = static_cast<std::size_t>(r.n);
  fuzz::checkReencodes(streamed, in.first(consumed));

  // The container's own reader is gone with its read-ahead; only ours can be drained.
  if (selfWrapped) return 0;
  std::vector<uint8_t> rest;
  uint8_t chunk[64];
  // Each Read returns at least one byte or an error; the bound only guards against a hang.
  for (std::size_t i = 0; i <= in.size() + 1; ++i) {
    const buffer::IOResult got = br.Read(chunk);
    FUZZ_CHECK(got.n >= 0 && got.n <= static_cast<int64_t>(sizeof chunk));
    rest.insert(rest.end(), chunk, chunk + got.n);
    if (got.err) break;
  }
  FUZZ_CHECK(fuzz::sameBytes(rest, in.subspan(consumed)));
  return 0;
}
