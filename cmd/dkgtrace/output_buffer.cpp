/*
 * Collects bytes in a 65536-byte buffer and passes them to the sink when it is full or the stream
 * is flushed, keeping the first error.
 */
#include "cmd/dkgtrace/output_buffer.h"

#include <utility>

namespace dkgvec::dkgtrace {

OutputBuffer::OutputBuffer(Sink sink) : sink_(std::move(sink)), buf_(1 << 16, '\0') {
  setp(buf_.data(), buf_.data() + buf_.size());
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
  // Emptying the buffer first guarantees room for c.
  if (sync() != 0) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int OutputBuffer::sync() {
  const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  if (!failure_ && !pending.empty()) failure_ = sink_(pending);
  // Reset even after a failure, which drops the pending bytes.
  setp(buf_.data(), buf_.data() + buf_.size());
  return failure_ ? -1 : 0;
}

}  // namespace dkgvec::dkgtrace
