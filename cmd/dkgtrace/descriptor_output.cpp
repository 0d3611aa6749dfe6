/*
 * Gathers stream output in a 64 KiB buffer and writes it when the buffer fills or the stream is
 * flushed; destruction writes nothing, so flush before reading Error().
 */
#include "cmd/dkgtrace/descriptor_output.h"

#include <string_view>

#include "cmd/common/report_file.h"

namespace dkgtrace {

DescriptorOutput::DescriptorOutput(int fd) : fd_(fd), buf_(1 << 16, '\0') {
  setp(buf_.data(), buf_.data() + buf_.size());
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (sync() != 0) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorOutput::sync() {
  const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  if (error_ == 0) error_ = kat::WriteAll(fd_, pending);
  // Emptied after a failure too: the pending bytes are dropped, not kept for another try.
  setp(buf_.data(), buf_.data() + buf_.size());
  return error_ == 0 ? 0 : -1;
}

}  // namespace dkgtrace
