#pragma once

// Invariants shared by the decoding fuzz targets. A failed check prints what broke and traps, so
// libFuzzer keeps the input as a crash.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "ringlib/utils/buffer/buffer.h"
#include "ringlib/utils/buffer/sinks.h"

#define FUZZ_CHECK(cond)                                                                  \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      __builtin_trap();                                                                   \
    }                                                                                     \
  } while (0)

namespace dkgvec::fuzz {

inline bool sameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// A decoded value must encode back to exactly the bytes it was decoded from, by both encoding
// paths: the exactly sized Buffer and a plain sink behind the container's own BufferedWriter.
template <class T>
void checkReencodes(const T& v, std::span<const uint8_t> consumed) {
  FUZZ_CHECK(v.BinarySize() == static_cast<int64_t>(consumed.size()));
  auto enc = v.MarshalBinary();
  FUZZ_CHECK(enc.ok());
  FUZZ_CHECK(sameBytes(enc.value(), consumed));

  buffer::BytesSink sink;
  const buffer::IOResult w = v.WriteTo(sink);
  FUZZ_CHECK(!w.err);
  FUZZ_CHECK(w.n == static_cast<int64_t>(consumed.size()));
  FUZZ_CHECK(sameBytes(sink.bytes, consumed));
}

// Decoding into a container that already holds something (the result of an earlier decode,
// complete or failed halfway) reuses its storage; the outcome must still be that of a decode
// into a fresh container.
template <class T>
void checkReuse(T& used, std::span<const uint8_t> in) {
  T fresh;
  buffer::Buffer b1 = buffer::Buffer::NewBuffer(in);
  const buffer::IOResult r1 = fresh.ReadFrom(b1);
  buffer::Buffer b2 = buffer::Buffer::NewBuffer(in);
  const buffer::IOResult r2 = used.ReadFrom(b2);
  FUZZ_CHECK(static_cast<bool>(r1.err) == static_cast<bool>(r2.err));
  if (r1.err) return;
  FUZZ_CHECK(r1.n == r2.n);
  FUZZ_CHECK(fresh.Equal(used));
  checkReencodes(used, in.first(static_cast<std::size_t>(r2.n)));
}

}  // namespace dkgvec::fuzz
