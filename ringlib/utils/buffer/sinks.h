#pragma once

// Plain sinks and sources: a growable in-memory byte string, and a source over bytes.

#include <cstdint>
#include <span>
#include <vector>

#include "ringlib/utils/buffer/io.h"

namespace dkgvec::buffer {

class BytesSink final : public ByteSink {
 public:
  IOResult Write(std::span<const uint8_t> p) override {
    bytes.insert(bytes.end(), p.begin(), p.end());
    return {static_cast<int64_t>(p.size()), {}};
  }
  std::vector<uint8_t> bytes;
};

// Serves bytes, at most maxRead per call (to exercise short reads), then ErrEOF.
class BytesSource final : public ByteSource {
 public:
  explicit BytesSource(std::span<const uint8_t> p, std::size_t maxRead = SIZE_MAX)
      : p_(p), maxRead_(maxRead == 0 ? 1 : maxRead) {}
  IOResult Read(std::span<uint8_t> dst) override;

 private:
  std::span<const uint8_t> p_;
  std::size_t maxRead_;
};

}  // namespace dkgvec::buffer
