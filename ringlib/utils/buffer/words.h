#pragma once

// Little-endian words between memory and a Writer or Reader. Slices move in passes sized to the
// stream's free space or look-ahead: one Write or one Discard per pass, encoded in place.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "ringlib/utils/buffer/io.h"

namespace dkgvec::buffer {

// On a little-endian host the byte loops below are the identity; a memcpy says so directly.
template <class U>
inline void PutLE(uint8_t* out, U v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &v, sizeof(U));
  } else {
    for (std::size_t i = 0; i < sizeof(U); ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

template <class U>
inline U GetLE(const uint8_t* in) {
  if constexpr (std::endian::native == std::endian::little) {
    U v;
    std::memcpy(&v, in, sizeof(U));
    return v;
  } else {
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i)
      v |= static_cast<U>(static_cast<U>(in[i]) << (8 * i));
    return v;
  }
}

namespace detail {

template <std::size_t W>
struct UintOf;
template <>
struct UintOf<1> {
  using type = uint8_t;
};
template <>
struct UintOf<2> {
  using type = uint16_t;
};
template <>
struct UintOf<4> {
  using type = uint32_t;
};
template <>
struct UintOf<8> {
  using type = uint64_t;
};

template <class T>
using UintFor = typename UintOf<sizeof(T)>::type;

template <class T>
inline UintFor<T> toBits(T v) {
  return std::bit_cast<UintFor<T>>(v);
}
template <class T>
inline T fromBits(UintFor<T> v) {
  return std::bit_cast<T>(v);
}

// Error for a writer whose flush frees no room for one element.
errors::Error noRoomError(std::size_t width);

// Chunked slice write of any number type of width W, bit for bit.
template <class T>
IOResult writeSlice(Writer& w, std::span<const T> c) {
  constexpr int64_t W = sizeof(T);
  int64_t total = 0;
  while (!c.empty()) {
    int64_t a = w.Available() / W;
    if (a == 0) {
      if (errors::Error e = w.Flush()) return {total, e};
      a = w.Available() / W;
      if (a == 0) return {total, noRoomError(W)};
    }
    std::span<uint8_t> v = w.AvailableBuffer();
    const bool more = static_cast<int64_t>(c.size()) > a;
    const std::size_t k = more ? static_cast<std::size_t>(a) : c.size();
    uint8_t* out = v.data();
    for (std::size_t i = 0; i < k; ++i) PutLE<UintFor<T>>(out + i * W, toBits(c[i]));
    IOResult r = w.Write(v.first(k * W));
    total += r.n;
    if (r.err || !more) return {total, r.err};
    if (errors::Error e = w.Flush()) return {total, e};
    c = c.subspan(k);
  }
  return {total, {}};
}

// Chunked slice read for widths 2, 4 and 8.
template <class T>
IOResult readSlice(Reader& r, std::span<T> c) {
  constexpr int64_t W = sizeof(T);
  int64_t total = 0;
  while (!c.empty()) {
    const int64_t want = static_cast<int64_t>(c.size()) * W;
    const int64_t k = want < r.Size() ? want : r.Size();
    auto [v, err] = r.Peek(k);
    if (err) return {total + static_cast<int64_t>(v.size()), err};
    const std::size_t m = v.size() / W;
    const uint8_t* in = v.data();
    if (m < c.size()) {
      for (std::size_t i = 0; i < m; ++i) c[i] = fromBits<T>(GetLE<UintFor<T>>(in + i * W));
      IOResult d = r.Discard(static_cast<int64_t>(v.size()));
      total += d.n;
      if (d.err) return {total, d.err};
      // A pass that cannot deliver one whole element ends the read: the input is exhausted.
      if (m == 0) return {total, ErrEOF};
      c = c.subspan(m);
      continue;
    }
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = fromBits<T>(GetLE<UintFor<T>>(in + i * W));
    IOResult d = r.Discard(static_cast<int64_t>(c.size()) * W);
    return {total + d.n, d.err};
  }
  return {total, {}};
}

}  // namespace detail

inline IOResult WriteUint8Slice(Writer& w, std::span<const uint8_t> c) {
  return detail::writeSlice<uint8_t>(w, c);
}
inline IOResult WriteUint16Slice(Writer& w, std::span<const uint16_t> c) {
  return detail::writeSlice<uint16_t>(w, c);
}
inline IOResult WriteUint32Slice(Writer& w, std::span<const uint32_t> c) {
  return detail::writeSlice<uint32_t>(w, c);
}
inline IOResult WriteUint64Slice(Writer& w, std::span<const uint64_t> c) {
  return detail::writeSlice<uint64_t>(w, c);
}

// One word, never split across two flushes.
IOResult WriteUint64(Writer& w, uint64_t c);

// One Read call, passed through unchanged.
inline IOResult ReadUint8Slice(Reader& r, std::span<uint8_t> c) { return r.Read(c); }
inline IOResult ReadUint16Slice(Reader& r, std::span<uint16_t> c) {
  return detail::readSlice<uint16_t>(r, c);
}
inline IOResult ReadUint32Slice(Reader& r, std::span<uint32_t> c) {
  return detail::readSlice<uint32_t>(r, c);
}
inline IOResult ReadUint64Slice(Reader& r, std::span<uint64_t> c) {
  return detail::readSlice<uint64_t>(r, c);
}

IOResult ReadUint64(Reader& r, uint64_t* c);

// Any number type of the same width, treated as the unsigned words of that width, bit for bit.
template <class T>
IOResult WriteAsUint64(Writer& w, T c) {
  static_assert(sizeof(T) == 8);
  return WriteUint64(w, detail::toBits(c));
}
template <class T>
IOResult WriteAsUint8Slice(Writer& w, std::span<const T> c) {
  static_assert(sizeof(T) == 1);
  return detail::writeSlice<T>(w, c);
}
template <class T>
IOResult WriteAsUint16Slice(Writer& w, std::span<const T> c) {
  static_assert(sizeof(T) == 2);
  return detail::writeSlice<T>(w, c);
}
template <class T>
IOResult WriteAsUint32Slice(Writer& w, std::span<const T> c) {
  static_assert(sizeof(T) == 4);
  return detail::writeSlice<T>(w, c);
}
template <class T>
IOResult WriteAsUint64Slice(Writer& w, std::span<const T> c) {
  static_assert(sizeof(T) == 8);
  return detail::writeSlice<T>(w, c);
}

template <class T>
IOResult ReadAsUint64(Reader& r, T* c) {
  static_assert(sizeof(T) == 8);
  if (c == nullptr) return ReadUint64(r, nullptr);
  uint64_t v = 0;
  IOResult res = ReadUint64(r, &v);
  if (!res.err) *c = detail::fromBits<T>(v);
  return res;
}
template <class T>
IOResult ReadAsUint8Slice(Reader& r, std::span<T> c) {
  static_assert(sizeof(T) == 1);
  return r.Read({reinterpret_cast<uint8_t*>(c.data()), c.size()});
}
template <class T>
IOResult ReadAsUint16Slice(Reader& r, std::span<T> c) {
  static_assert(sizeof(T) == 2);
  return detail::readSlice<T>(r, c);
}
template <class T>
IOResult ReadAsUint32Slice(Reader& r, std::span<T> c) {
  static_assert(sizeof(T) == 4);
  return detail::readSlice<T>(r, c);
}
template <class T>
IOResult ReadAsUint64Slice(Reader& r, std::span<T> c) {
  static_assert(sizeof(T) == 8);
  return detail::readSlice<T>(r, c);
}

// Word-by-word comparison of bit patterns.
template <class T>
bool EqualAsUintSlice(std::span<const T> a, std::span<const T> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (detail::toBits(a[i]) != detail::toBits(b[i])) return false;
  return true;
}
// The same comparison named by width, for elements of 1, 2, 4 and 8 bytes: two floats are equal
// when their bits are (+0 and -0 differ, a NaN equals the NaN of the same bits).
template <class T>
bool EqualAsUint8Slice(std::span<const T> a, std::span<const T> b) {
  static_assert(sizeof(T) == 1);
  return EqualAsUintSlice(a, b);
}
template <class T>
bool EqualAsUint16Slice(std::span<const T> a, std::span<const T> b) {
  static_assert(sizeof(T) == 2);
  return EqualAsUintSlice(a, b);
}
template <class T>
bool EqualAsUint32Slice(std::span<const T> a, std::span<const T> b) {
  static_assert(sizeof(T) == 4);
  return EqualAsUintSlice(a, b);
}
template <class T>
bool EqualAsUint64Slice(std::span<const T> a, std::span<const T> b) {
  static_assert(sizeof(T) == 8);
  return EqualAsUintSlice(a, b);
}

}  // namespace dkgvec::buffer
