#pragma once

// 4096-byte buffered adapters over any plain ByteSink or ByteSource.

#include <cstdint>
#include <vector>

#include "ringlib/utils/buffer/io.h"

namespace dkgvec::buffer {

inline constexpr int64_t kDefaultBufferSize = 4096;

class BufferedWriter final : public Writer {
 public:
  explicit BufferedWriter(ByteSink& sink, int64_t size = kDefaultBufferSize);
  int64_t Available() const override { return static_cast<int64_t>(buf_.size()) - n_; }
  std::span<uint8_t> AvailableBuffer() override;
  errors::Error Flush() override;
  IOResult Write(std::span<const uint8_t> p) override;
  int64_t Buffered() const { return n_; }

 private:
  ByteSink& sink_;
  std::vector<uint8_t> buf_;
  int64_t n_ = 0;
  errors::Error err_;  // sticky: once the sink failed, every later call fails
};

class BufferedReader final : public Reader {
 public:
  explicit BufferedReader(ByteSource& source, int64_t size = kDefaultBufferSize);
  int64_t Size() const override { return static_cast<int64_t>(buf_.size()); }
  std::pair<std::span<const uint8_t>, errors::Error> Peek(int64_t k) override;
  IOResult Discard(int64_t k) override;
  IOResult Read(std::span<uint8_t> p) override;
  int64_t Buffered() const { return w_ - r_; }

 private:
  // Reads from the source until at least k bytes are held or the source fails.
  void fill(int64_t k);
  errors::Error readErr();

  ByteSource& source_;
  std::vector<uint8_t> buf_;
  int64_t r_ = 0, w_ = 0;  // held bytes are buf_[r_, w_)
  errors::Error err_;
};

}  // namespace dkgvec::buffer
