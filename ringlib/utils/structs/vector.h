#pragma once

// Vector<T>: an ordered sequence with a deep copy, deep equality, an exact encoded size and a
// length-prefixed little-endian encoding. A Vector value is a handle: copying it shares the
// storage, and CopyNew is the deep copy. Vector(n) and CopyNew make one allocation for the
// storage and its elements.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ringlib/utils/buffer/adapt.h"
#include "ringlib/utils/buffer/words.h"
#include "ringlib/utils/errors/errors.h"
#include "ringlib/utils/structs/storage.h"
#include "ringlib/utils/structs/type_name.h"

namespace dkgvec::structs {

using buffer::IOResult;

inline const errors::Sentinel ErrLengthOutOfRange{"length prefix out of range"};

namespace detail {

// Element counts are read in pieces of at most this many, so storage follows the bytes that
// actually arrive and a hostile prefix cannot make us allocate for it.
inline constexpr uint64_t kReadChunk = 512;

inline errors::Error lengthError(uint64_t l) {
  return errors::Error(errors::Sprintf("buffer.ReadAsUint64[int]: length prefix %llu out of range",
                                       static_cast<unsigned long long>(l)),
                       &ErrLengthOutOfRange);
}

template <class T>
errors::Error wrapTyped(const char* fmt, const errors::Error& e) {
  return e.Prefix(errors::Sprintf(fmt, std::string(TypeName<T>()).c_str()));
}

}  // namespace detail

template <class T>
class Matrix;

template <class T>
class Vector {
 public:
  using value_type = T;

  // One allocation each: the shared storage with its elements.
  Vector() : data_(std::make_shared<detail::Seq<T>>()) {}
  explicit Vector(std::size_t n) : data_(detail::NewSeq<T>(n)) {}
  Vector(std::initializer_list<T> init) : Vector(init.size()) {
    std::copy(init.begin(), init.end(), data());
  }
  explicit Vector(std::vector<T> v) : data_(std::make_shared<detail::Seq<T>>(std::move(v))) {}

  // A handle is assigned only as a whole variable: assigning to the value a Matrix's operator[]
  // returns would change nothing, so it does not compile.
  Vector(const Vector&) = default;
  Vector(Vector&&) noexcept = default;
  Vector& operator=(const Vector&) & = default;
  Vector& operator=(Vector&&) & noexcept = default;
  ~Vector() = default;

  std::size_t size() const { return data_->size(); }
  bool empty() const { return size() == 0; }
  // The handle is shallow: a const Vector still gives access to its shared elements.
  T& operator[](std::size_t i) const { return data_->data()[i]; }
  T* data() const { return data_->data(); }
  T* begin() const { return data(); }
  T* end() const { return data() + size(); }
  std::span<T> Span() const { return {data(), size()}; }
  void PushBack(T v) const { data_->push_back(std::move(v)); }
  void Resize(std::size_t n) const { data_->resize(n); }
  // Same storage: both handles see one sequence.
  bool Aliases(const Vector& o) const { return data_ == o.data_; }

  int64_t BinarySize() const {
    if constexpr (kIsNumber<T>) {
      return 8 + static_cast<int64_t>(sizeof(T)) * static_cast<int64_t>(size());
    } else {
      int64_t s = 8;
      for (const T& e : *this) s += e.BinarySize();
      return s;
    }
  }

  Vector CopyNew() const {
    if constexpr (kIsNumber<T>) {
      Vector v(size());
      std::copy(begin(), end(), v.data());
      return v;
    } else {
      std::vector<T> v;
      v.reserve(size());
      for (const T& e : *this) v.push_back(e.CopyNew());
      return Vector(std::move(v));
    }
  }

  bool Equal(const Vector& other) const {
    if (size() != other.size()) return false;
    if constexpr (kIsNumber<T>) {
      if (Aliases(other)) return true;
      return buffer::EqualAsUintSlice<T>(std::span<const T>(data(), size()),
                                         std::span<const T>(other.data(), other.size()));
    } else {
      for (std::size_t i = 0; i < size(); ++i)
        if (!(*this)[i].Equal(other[i])) return false;
      return true;
    }
  }

  IOResult WriteTo(buffer::ByteSink& sink) const {
    return buffer::WithWriter(sink, [this](buffer::Writer& w) { return writeTo(w); });
  }
  IOResult ReadFrom(buffer::ByteSource& source) {
    return buffer::WithReader(source, [this](buffer::Reader& r) { return readFrom(r); });
  }
  errors::Result<std::vector<uint8_t>> MarshalBinary() const {
    return buffer::MarshalBinaryOf(*this);
  }
  errors::Error UnmarshalBinary(std::span<const uint8_t> p) {
    return buffer::UnmarshalBinaryInto(*this, p);
  }

 private:
  IOResult writeTo(buffer::Writer& w) const {
    IOResult r = buffer::WriteAsUint64<uint64_t>(w, static_cast<uint64_t>(size()));
    int64_t n = r.n;
    if (r.err) return {n, r.err.Prefix("buffer.WriteAsUint64[int]: ")};
    if constexpr (kIsNumber<T>) {
      std::span<const T> s(data(), size());
      if constexpr (sizeof(T) == 8) {
        r = buffer::WriteAsUint64Slice<T>(w, s);
        if (r.err) return {n + r.n, detail::wrapTyped<T>("buffer.WriteAsUint64Slice[%s]: ", r.err)};
      } else if constexpr (sizeof(T) == 4) {
        r = buffer::WriteAsUint32Slice<T>(w, s);
        if (r.err) return {n + r.n, detail::wrapTyped<T>("buffer.WriteAsUint32Slice[%s]: ", r.err)};
      } else if constexpr (sizeof(T) == 2) {
        r = buffer::WriteAsUint16Slice<T>(w, s);
        if (r.err) return {n + r.n, detail::wrapTyped<T>("buffer.WriteAsUint16Slice[%s]: ", r.err)};
      } else {
        r = buffer::WriteAsUint8Slice<T>(w, s);
        if (r.err) return {n + r.n, detail::wrapTyped<T>("buffer.WriteAsUint8Slice[%s]: ", r.err)};
      }
      n += r.n;
    } else {
      for (const T& e : *this) {
        r = e.WriteTo(w);
        n += r.n;
        if (r.err) return {n, detail::wrapTyped<T>("%s.WriteTo: ", r.err)};
      }
    }
    return {n, w.Flush()};
  }

  IOResult readFrom(buffer::Reader& r) {
    uint64_t l = 0;
    IOResult res = buffer::ReadAsUint64<uint64_t>(r, &l);
    int64_t n = res.n;
    if (res.err) return {n, res.err.Prefix("buffer.ReadAsUint64[int]: ")};
    if (l >= (uint64_t{1} << 63)) return {n, detail::lengthError(l)};
    if constexpr (kIsNumber<T>) {
      const int64_t left = r.Remaining();
      // Known input size: a count the bytes cannot hold fails at once, as the read would.
      if (left >= 0 && l > static_cast<uint64_t>(left) / sizeof(T))
        return {n, readSliceError(buffer::ErrEOF)};
      const std::size_t keep = size() < l ? size() : static_cast<std::size_t>(l);
      data_->resize(keep);
      std::size_t filled = 0;
      while (filled < l) {
        std::size_t k = static_cast<std::size_t>(
            l - filled < detail::kReadChunk ? l - filled : detail::kReadChunk);
        if (filled + k <= keep) k = keep - filled;  // storage we already own is filled in one go
        if (data_->size() < filled + k) data_->resize(filled + k);
        res = readSlice(r, std::span<T>(data_->data() + filled, k));
        n += res.n;
        if (res.err) return {n, readSliceError(res.err)};
        if constexpr (sizeof(T) == 1) {
          // A byte read may be short without an error; an empty one means the input ended.
          if (res.n == 0) return {n, readSliceError(buffer::ErrEOF)};
          k = static_cast<std::size_t>(res.n);
        }
        filled += k;
      }
    } else {
      // Elements are added one at a time, and every element encoding starts with an 8-byte
      // count, so storage follows the input; the element's own error tells where it ended.
      if (size() > l) data_->resize(static_cast<std::size_t>(l));
      for (std::size_t i = 0; i < l; ++i) {
        if (i == data_->size()) data_->push_back(T{});
        res = (*this)[i].ReadFrom(r);
        n += res.n;
        if (res.err) return {n, detail::wrapTyped<T>("%s.ReadFrom: ", res.err)};
      }
    }
    return {n, {}};
  }

  static IOResult readSlice(buffer::Reader& r, std::span<T> s) {
    if constexpr (sizeof(T) == 8)
      return buffer::ReadAsUint64Slice<T>(r, s);
    else if constexpr (sizeof(T) == 4)
      return buffer::ReadAsUint32Slice<T>(r, s);
    else if constexpr (sizeof(T) == 2)
      return buffer::ReadAsUint16Slice<T>(r, s);
    else
      return buffer::ReadAsUint8Slice<T>(r, s);
  }

  static errors::Error readSliceError(const errors::Error& e) {
    if constexpr (sizeof(T) == 8)
      return detail::wrapTyped<T>("buffer.ReadAsUint64Slice[%s]: ", e);
    else if constexpr (sizeof(T) == 4)
      return detail::wrapTyped<T>("buffer.ReadAsUint32Slice[%s]: ", e);
    else if constexpr (sizeof(T) == 2)
      return detail::wrapTyped<T>("buffer.ReadAsUint16Slice[%s]: ", e);
    else
      return detail::wrapTyped<T>("buffer.ReadAsUint8Slice[%s]: ", e);
  }

  friend class Matrix<T>;
  explicit Vector(std::shared_ptr<detail::Seq<T>> s) : data_(std::move(s)) {}

  std::shared_ptr<detail::Seq<T>> data_;
};

}  // namespace dkgvec::structs
