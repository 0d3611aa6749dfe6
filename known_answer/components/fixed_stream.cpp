#include "known_answer/components/fixed_stream.h"

#include <algorithm>

namespace dkgvec::components {

buffer::IOResult FixedStream::Read(std::span<uint8_t> sum) {
  const std::size_t given = pos_ < bytes_.size() ? std::min(sum.size(), bytes_.size() - pos_) : 0;
  // pos_ may lie past the end of bytes_, where no iterator may point.
  if (given > 0)
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), given, sum.begin());
  std::fill(sum.begin() + static_cast<std::ptrdiff_t>(given), sum.end(), uint8_t{0});
  pos_ += sum.size();
  return {static_cast<int64_t>(sum.size()), {}};
}

}  // namespace dkgvec::components
