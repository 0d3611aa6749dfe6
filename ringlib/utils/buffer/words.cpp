/*
 * Moves single 64-bit words in place: a write encodes into the writer's free space and then
 * commits it with Write, a read decodes from a Peek and then consumes it with Discard. It also
 * supplies the error for a slice write whose flush frees no room.
 */
#include "ringlib/utils/buffer/words.h"

namespace dkgvec::buffer {

namespace detail {
errors::Error noRoomError(std::size_t width) {
  switch (width) {
    case 1:
      return errors::Error("cannot WriteUint8Slice: available buffer is zero even after flush");
    case 2:
      return errors::Error("cannot WriteUint16Slice: available buffer/2 is zero even after flush");
    case 4:
      return errors::Error("cannot WriteUint32Slice: available buffer/4 is zero even after flush");
    default:
      return errors::Error("cannot WriteUint64Slice: available buffer/8 is zero even after flush");
  }
}
}  // namespace detail

IOResult WriteUint64(Writer& w, uint64_t c) {
  // With 4 bytes free, say, the buffer is flushed first so that the word stays whole.
  if (w.Available() < 8) {
    if (errors::Error e = w.Flush()) return {0, e};
    if (w.Available() < 8)
      return {0, errors::Error("cannot WriteUint64: available buffer/8 is zero even after flush")};
  }
  std::span<uint8_t> v = w.AvailableBuffer();
  PutLE<uint64_t>(v.data(), c);
  return w.Write(v.first(8));
}

IOResult ReadUint64(Reader& r, uint64_t* c) {
  if (c == nullptr) return {0, errors::Error("cannot ReadUint64: c is nil")};
  auto [v, err] = r.Peek(8);
  // Returns before the Discard, so a short input leaves *c unchanged.
  if (err) return {static_cast<int64_t>(v.size()), err};
  *c = GetLE<uint64_t>(v.data());
  return r.Discard(8);
}

}  // namespace dkgvec::buffer
