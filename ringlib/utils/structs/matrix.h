#pragma once

// Matrix<T>: an ordered sequence of rows, each a Vector<T> with its own length. The encoding is
// the row count followed by every row as a Vector. A Matrix value is a handle on its rows.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "ringlib/utils/structs/vector.h"

namespace dkgvec::structs {

template <class T>
class Matrix {
 public:
  using Row = Vector<T>;

  Matrix() : rows_(std::make_shared<std::vector<Row>>()) {}
  explicit Matrix(std::vector<Row> rows)
      : rows_(std::make_shared<std::vector<Row>>(std::move(rows))) {}
  // rows x cols, every row with its own zero-filled storage.
  Matrix(std::size_t rows, std::size_t cols) : Matrix() {
    rows_->reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) rows_->emplace_back(cols);
  }

  std::size_t size() const { return rows_->size(); }
  bool empty() const { return rows_->empty(); }
  Row& operator[](std::size_t i) const { return (*rows_)[i]; }
  auto begin() const { return rows_->begin(); }
  auto end() const { return rows_->end(); }
  void PushBack(Row r) const { rows_->push_back(std::move(r)); }
  bool Aliases(const Matrix& o) const { return rows_ == o.rows_; }

  int64_t BinarySize() const {
    int64_t s = 8;
    for (const Row& r : *rows_) s += r.BinarySize();
    return s;
  }

  Matrix CopyNew() const {
    std::vector<Row> rows;
    rows.reserve(size());
    for (const Row& r : *rows_) rows.push_back(r.CopyNew());
    return Matrix(std::move(rows));
  }

  bool Equal(const Matrix& other) const {
    if (size() != other.size()) return false;
    if constexpr (kIsNumber<T>) {
      if (Aliases(other)) return true;
    }
    for (std::size_t i = 0; i < size(); ++i)
      if (!(*rows_)[i].Equal(other[i])) return false;
    return true;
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
    for (const Row& row : *rows_) {
      r = row.WriteTo(w);
      n += r.n;
      if (r.err) return {n, detail::wrapTyped<T>("structs.Vector[%s].WriteTo: ", r.err)};
    }
    return {n, w.Flush()};
  }

  IOResult readFrom(buffer::Reader& r) {
    uint64_t l = 0;
    IOResult res = buffer::ReadAsUint64<uint64_t>(r, &l);
    int64_t n = res.n;
    if (res.err) return {n, res.err.Prefix("buffer.ReadAsUint64[int]: ")};
    if (l >= (uint64_t{1} << 63)) return {n, detail::lengthError(l)};
    // No check of l against the bytes left: rows are added one at a time and each consumes at
    // least 8 bytes or fails, so storage follows the input, and the error names the place
    // where the input actually ends.
    if (size() > l) rows_->resize(static_cast<std::size_t>(l));
    for (std::size_t i = 0; i < l; ++i) {
      if (i == rows_->size()) rows_->emplace_back();
      res = (*rows_)[i].ReadFrom(r);
      n += res.n;
      if (res.err) return {n, detail::wrapTyped<T>("structs.Vector[%s].ReadFrom: ", res.err)};
    }
    return {n, {}};
  }

  std::shared_ptr<std::vector<Row>> rows_;
};

}  // namespace dkgvec::structs
