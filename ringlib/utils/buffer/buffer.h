#pragma once

// A fixed byte region with independent write and read positions. It never grows.

#include <cstdint>
#include <span>
#include <vector>

#include "ringlib/utils/buffer/io.h"

namespace dkgvec::buffer {

inline const errors::Sentinel ErrBufferTooSmall{"buffer too small"};

class Buffer final : public Writer, public Reader {
 public:
  // Reads the caller's bytes, which must outlive the Buffer; nothing may be written into it.
  static Buffer NewBuffer(std::span<const uint8_t> p);
  // Owns a zero-filled region of size bytes, for encoding.
  static Buffer NewBufferSize(int64_t size);

  Buffer(Buffer&&) = default;
  Buffer& operator=(Buffer&&) = default;

  // The whole region, written or not.
  std::span<uint8_t> Bytes() { return {data_, size_}; }
  std::span<const uint8_t> Bytes() const { return {data_, size_}; }
  void Reset() { n_ = off_ = 0; }

  int64_t Available() const override { return static_cast<int64_t>(size_) - n_; }
  std::span<uint8_t> AvailableBuffer() override;
  errors::Error Flush() override { return {}; }
  IOResult Write(std::span<const uint8_t> p) override;

  int64_t Size() const override { return static_cast<int64_t>(size_) - off_; }
  int64_t Remaining() const override { return Size(); }
  std::pair<std::span<const uint8_t>, errors::Error> Peek(int64_t k) override;
  IOResult Discard(int64_t k) override;
  IOResult Read(std::span<uint8_t> p) override;

 private:
  Buffer() = default;
  std::vector<uint8_t> owned_;
  uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool writable_ = false;
  int64_t n_ = 0;    // write position
  int64_t off_ = 0;  // read position
};

}  // namespace dkgvec::buffer
