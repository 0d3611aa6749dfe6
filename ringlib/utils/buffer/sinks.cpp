/*
 * Serves a byte view from the front, each Read copying the smallest of the request, the rest and
 * the cap.
 */
#include "ringlib/utils/buffer/sinks.h"

#include <algorithm>
#include <cstring>

namespace dkgvec::buffer {

IOResult BytesSource::Read(std::span<uint8_t> dst) {
  // Tested before the end of input, so an empty request never reports ErrEOF.
  if (dst.empty()) return {0, {}};
  if (p_.empty()) return {0, ErrEOF};
  const std::size_t m = std::min({dst.size(), p_.size(), maxRead_});
  std::memcpy(dst.data(), p_.data(), m);
  p_ = p_.subspan(m);
  return {static_cast<int64_t>(m), {}};
}

}  // namespace dkgvec::buffer
