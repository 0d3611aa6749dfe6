#pragma once

// The one place where a plain sink or source meets the buffered interfaces: encoders and
// decoders work on a Writer or Reader, and a plain ByteSink or ByteSource is wrapped once, at
// the outermost call, in a 4096-byte buffered adapter.

#include <cstdint>
#include <span>
#include <vector>

#include "ringlib/utils/buffer/buffer.h"
#include "ringlib/utils/buffer/buffered.h"

namespace dkgvec::buffer {

// f(Writer&) on sink itself when it is a Writer, else on a BufferedWriter over it. f flushes
// what it wrote, so a plain sink holds the whole encoding when this returns.
template <class F>
IOResult WithWriter(ByteSink& sink, F&& f) {
  if (auto* w = dynamic_cast<Writer*>(&sink)) return f(*w);
  BufferedWriter bw(sink);
  return f(static_cast<Writer&>(bw));
}

// f(Reader&) on source itself when it is a Reader, else on a BufferedReader over it.
template <class F>
IOResult WithReader(ByteSource& source, F&& f) {
  if (auto* r = dynamic_cast<Reader*>(&source)) return f(*r);
  BufferedReader br(source);
  return f(static_cast<Reader&>(br));
}

// The encoding of v in a Buffer sized exactly by BinarySize, so it never grows.
template <class T>
errors::Result<std::vector<uint8_t>> MarshalBinaryOf(const T& v) {
  Buffer b = Buffer::NewBufferSize(v.BinarySize());
  IOResult r = v.WriteTo(b);
  std::span<const uint8_t> all = b.Bytes();
  return {std::vector<uint8_t>(all.begin(), all.end()), r.err};
}

// Decodes v from the front of p; bytes after the encoding are ignored.
template <class T>
errors::Error UnmarshalBinaryInto(T& v, std::span<const uint8_t> p) {
  Buffer b = Buffer::NewBuffer(p);
  return v.ReadFrom(b).err;
}

}  // namespace dkgvec::buffer
