#pragma once

// Byte streams: plain sinks and sources, and the buffered Writer and Reader interfaces that every
// encoder and decoder works against.

#include <cstdint>
#include <span>
#include <utility>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::buffer {

// End of input.
inline const errors::Sentinel ErrEOF{"EOF"};

// Bytes moved by one operation, and its error (none on success).
struct IOResult {
  int64_t n = 0;
  errors::Error err;
};

// Any plain byte destination.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual IOResult Write(std::span<const uint8_t> p) = 0;
};

// Any plain byte source. Read may return fewer bytes than asked; at the end it returns ErrEOF.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual IOResult Read(std::span<uint8_t> p) = 0;
};

// A buffered destination that exposes its free space, so that callers encode in place.
class Writer : public ByteSink {
 public:
  virtual int64_t Available() const = 0;
  virtual std::span<uint8_t> AvailableBuffer() = 0;
  virtual errors::Error Flush() = 0;
};

// A source that can look ahead without consuming.
class Reader : public ByteSource {
 public:
  virtual IOResult Discard(int64_t k) = 0;
  virtual std::pair<std::span<const uint8_t>, errors::Error> Peek(int64_t k) = 0;
  // The largest look-ahead one Peek can serve.
  virtual int64_t Size() const = 0;
  // Bytes left in the whole input, or -1 when the source cannot tell (a stream).
  virtual int64_t Remaining() const { return -1; }
};

}  // namespace dkgvec::buffer
