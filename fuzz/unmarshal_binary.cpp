// UnmarshalBinary of one container type (fuzzed_type.h) over arbitrary bytes. A successful
// decode must re-encode to the consumed prefix; the count comes from ReadFrom over a Buffer of
// the same bytes, which must agree with UnmarshalBinary on success or failure.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/check.h"
#include "fuzz/fuzzed_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace dkgvec;
  const std::span<const uint8_t> in(data, size);

  fuzz::Fuzzed unmarshalled;
  const errors::Error err = unmarshalled.UnmarshalBinary(in);

  fuzz::Fuzzed read;
  buffer::Buffer b = buffer::Buffer::NewBuffer(in);
  const buffer::IOResult r = read.ReadFrom(b);
  FUZZ_CHECK(static_cast<bool>(err) == static_cast<bool>(r.err));
  // Even a failed decode cannot have consumed bytes that were never there.
  FUZZ_CHECK(r.n >= 0 && r.n <= static_cast<int64_t>(size));
  // On success the count is exactly how far the Buffer's read position moved.
  FUZZ_CHECK(r.err || b.Size() == static_cast<int64_t>(size) - r.n);

  if (!err) {
    FUZZ_CHECK(unmarshalled.Equal(read));
    fuzz::checkReencodes(unmarshalled, in.first(static_cast<std::size_t>(r.n)));
  }

  // Whatever follows, decoded into the container just used.
  fuzz::checkReuse(read, in.subspan(static_cast<std::size_t>(r.n)));
  return 0;
}
