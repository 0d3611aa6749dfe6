/*
 * Moves bytes through one fixed region with two cursors, n_ for writes and off_ for reads, neither
 * of which looks at the other. The two factories point data_ either at the caller's bytes or at
 * owned_, and writable_ keeps the first kind from being modified. Lack of room or input comes back
 * as an error; a non-empty write that would fit a read-only region panics.
 */
#include "ringlib/utils/buffer/buffer.h"

#include <algorithm>
#include <cstring>

namespace dkgvec::buffer {

Buffer Buffer::NewBuffer(std::span<const uint8_t> p) {
  Buffer b;
  // Read-only use: the region is never written through data_.
  b.data_ = const_cast<uint8_t*>(p.data());
  b.size_ = p.size();
  return b;
}

Buffer Buffer::NewBufferSize(int64_t size) {
  Buffer b;
  b.owned_.assign(static_cast<std::size_t>(std::max<int64_t>(size, 0)), 0);
  // Moving a vector keeps its heap block, so data_ stays valid when the Buffer is moved.
  b.data_ = b.owned_.data();
  b.size_ = b.owned_.size();
  b.writable_ = true;
  return b;
}

std::span<uint8_t> Buffer::AvailableBuffer() {
  if (!writable_) errors::Panic("buffer: AvailableBuffer on a read-only Buffer");
  return {data_ + n_, size_ - static_cast<std::size_t>(n_)};
}

IOResult Buffer::Write(std::span<const uint8_t> p) {
  // All or nothing: with 12 of 16 bytes written, 5 more fail although 4 are free.
  if (static_cast<std::size_t>(n_) + p.size() > size_) return {0, ErrBufferTooSmall};
  if (!p.empty()) {
    if (!writable_) errors::Panic("buffer: Write on a read-only Buffer");
    // A prefix of AvailableBuffer() is already in place.
    if (p.data() != data_ + n_) std::memmove(data_ + n_, p.data(), p.size());
  }
  n_ += static_cast<int64_t>(p.size());
  return {static_cast<int64_t>(p.size()), {}};
}

std::pair<std::span<const uint8_t>, errors::Error> Buffer::Peek(int64_t k) {
  const int64_t left = Size();
  if (k < 0) k = 0;
  if (k > left) return {{data_ + off_, static_cast<std::size_t>(left)}, ErrEOF};
  return {{data_ + off_, static_cast<std::size_t>(k)}, {}};
}

IOResult Buffer::Discard(int64_t k) {
  const int64_t left = Size();
  // Skipping too far still consumes what is left.
  if (k > left) {
    off_ = static_cast<int64_t>(size_);
    return {left, ErrEOF};
  }
  if (k < 0) k = 0;
  off_ += k;
  return {k, {}};
}

IOResult Buffer::Read(std::span<uint8_t> p) {
  const int64_t m = std::min<int64_t>(static_cast<int64_t>(p.size()), Size());
  if (m > 0) std::memcpy(p.data(), data_ + off_, static_cast<std::size_t>(m));
  off_ += m;
  if (m == static_cast<int64_t>(p.size())) return {m, {}};
  return {m, ErrEOF};
}

}  // namespace dkgvec::buffer
