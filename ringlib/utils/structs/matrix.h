#pragma once

// Matrix<T>: an ordered sequence of rows, each a Vector<T> with its own length. The encoding is
// the row count followed by every row as a Vector. A Matrix value is a handle on its rows:
// copying it shares them, and CopyNew is the deep copy.
//
// Matrix(rows, cols), NewMatrices and the CopyNew of a matrix of number rows of one length make
// the row sequence, the rows and all their elements in one allocation: a polynomial is one
// allocation, not one per row and two per sequence. The rows made so are held inside that
// allocation without owning it (an owning hold there would keep the allocation alive for
// ever); operator[] hands each out as a Vector that does own it, so a row taken from a matrix
// keeps its words alive after the matrix is gone, as any other row does.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "ringlib/utils/structs/storage.h"
#include "ringlib/utils/structs/vector.h"

namespace dkgvec::structs {

template <class T>
class Matrix;

template <class T>
std::vector<Matrix<T>> NewMatrices(std::size_t count, std::size_t rows, std::size_t cols);

template <class T>
class Matrix {
 public:
  using Row = Vector<T>;

  Matrix() : m_(std::make_shared<Store>()) {}
  explicit Matrix(std::vector<Row> rows) : m_(std::make_shared<Store>(std::move(rows))) {}
  // rows x cols, every row with its own zero-filled storage, all in one allocation.
  Matrix(std::size_t rows, std::size_t cols)
      : m_(detail::MakeWithTail<Store>(Store::TailBytes(rows, cols), rows, cols)) {}

  Matrix(const Matrix&) = default;
  Matrix(Matrix&&) noexcept = default;
  Matrix& operator=(const Matrix&) & = default;
  Matrix& operator=(Matrix&&) & noexcept = default;
  ~Matrix() = default;

  std::size_t size() const { return m_->slots.size(); }
  bool empty() const { return size() == 0; }
  // Row i, a handle that shares (and keeps alive) the matrix's storage of it.
  Row operator[](std::size_t i) const { return Row(rowPtr(i)); }
  // Row i's elements, without a handle: valid while the matrix holds the row.
  std::span<T> RowSpan(std::size_t i) const {
    const detail::Seq<T>& s = seq(i);
    return {s.data(), s.size()};
  }

  class iterator {
   public:
    using value_type = Row;
    using reference = Row;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::input_iterator_tag;

    iterator() = default;
    iterator(const Matrix* m, std::size_t i) : m_(m), i_(i) {}
    Row operator*() const { return (*m_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++i_;
      return old;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const Matrix* m_ = nullptr;
    std::size_t i_ = 0;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

  void PushBack(Row r) const { m_->slots.push_back(slotFor(std::move(r.data_))); }
  bool Aliases(const Matrix& o) const { return m_ == o.m_; }

  int64_t BinarySize() const {
    int64_t s = 8;
    for (std::size_t i = 0; i < size(); ++i) s += (*this)[i].BinarySize();
    return s;
  }

  Matrix CopyNew() const {
    if constexpr (kIsNumber<T>) {
      // Rows of one length, as a polynomial's: one allocation for the copy too.
      const std::size_t cols = empty() ? 0 : seq(0).size();
      bool even = true;
      for (std::size_t i = 1; i < size() && even; ++i) even = seq(i).size() == cols;
      if (even)
        return Matrix(
            detail::MakeWithTail<Store>(Store::TailBytes(size(), cols), size(), cols, this));
    }
    std::vector<Row> rows;
    rows.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) rows.push_back((*this)[i].CopyNew());
    return Matrix(std::move(rows));
  }

  bool Equal(const Matrix& other) const {
    if (size() != other.size()) return false;
    if constexpr (kIsNumber<T>) {
      if (Aliases(other)) return true;
    }
    for (std::size_t i = 0; i < size(); ++i)
      if (!(*this)[i].Equal(other[i])) return false;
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
  friend std::vector<Matrix> NewMatrices<T>(std::size_t, std::size_t, std::size_t);

  // A row as the matrix holds it: owning, or, for a row that lives in the matrix's own
  // allocation, an aliasing pointer without an owner (use_count() 0), which operator[] makes
  // owning by aliasing the matrix's own pointer.
  using Slot = std::shared_ptr<detail::Seq<T>>;

  // The row sequence, and the rows made with it: in allocation memory [slots][row seqs][words],
  // each part aligned to kBlockAlign.
  struct Store {
    Store() = default;
    explicit Store(std::vector<Row> rows) : slots(slotsOf(std::move(rows))) {}
    // rows x cols zero words, or the words of `from` (rows of cols words each) when given.
    Store(detail::TailRef t, std::size_t rows, std::size_t cols, const Matrix* from = nullptr)
        : Store(t.get(), rows, cols, from) {}
    Store(std::byte* mem, std::size_t rows, std::size_t cols, const Matrix* from = nullptr)
        : slots(reinterpret_cast<Slot*>(mem), rows, 0),
          rowSeqs(reinterpret_cast<detail::Seq<T>*>(mem + detail::RoundUp(rows * sizeof(Slot)))),
          made(rows) {
      T* words = reinterpret_cast<T*>(reinterpret_cast<std::byte*>(rowSeqs) +
                                      detail::RoundUp(rows * sizeof(detail::Seq<T>)));
      for (std::size_t i = 0; i < rows; ++i) {
        void* at = rowSeqs + i;
        detail::Seq<T>* s =
            from == nullptr ? ::new (at) detail::Seq<T>(words + i * cols, cols, cols)
                            : ::new (at)
                                  detail::Seq<T>(words + i * cols, cols, cols, from->seq(i).data());
        slots.push_back(Slot(Slot(), s));
      }
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store() {
      // The slots that point at these rows own nothing, so the order does not matter.
      std::destroy_n(rowSeqs, made);
    }

    static std::vector<Slot> slotsOf(std::vector<Row> rows) {
      std::vector<Slot> out;
      out.reserve(rows.size());
      for (Row& r : rows) out.push_back(std::move(r.data_));
      return out;
    }
    static std::size_t TailBytes(std::size_t rows, std::size_t cols) {
      return detail::RoundUp(rows * sizeof(Slot)) + detail::RoundUp(rows * sizeof(detail::Seq<T>)) +
             detail::RoundUp(rows * cols * sizeof(T));
    }

    detail::Seq<Slot> slots;
    detail::Seq<T>* rowSeqs = nullptr;
    std::size_t made = 0;
  };

  // count Stores of rows x cols, each followed by its tail.
  struct Stores {
    Stores(detail::TailRef t, std::size_t count, std::size_t rows, std::size_t cols)
        : first(t.get()), n(count), stride(Stride(rows, cols)) {
      for (std::size_t i = 0; i < n; ++i)
        ::new (static_cast<void*>(first + i * stride))
            Store(first + i * stride + detail::RoundUp(sizeof(Store)), rows, cols);
    }
    Stores(const Stores&) = delete;
    Stores& operator=(const Stores&) = delete;
    ~Stores() {
      for (std::size_t i = 0; i < n; ++i) at(i)->~Store();
    }
    Store* at(std::size_t i) const { return reinterpret_cast<Store*>(first + i * stride); }
    static std::size_t Stride(std::size_t rows, std::size_t cols) {
      return detail::RoundUp(sizeof(Store)) + Store::TailBytes(rows, cols);
    }

    std::byte* first;
    std::size_t n;
    std::size_t stride;
  };

  explicit Matrix(std::shared_ptr<Store> m) : m_(std::move(m)) {}

  const detail::Seq<T>& seq(std::size_t i) const { return *m_->slots.data()[i]; }

  std::shared_ptr<detail::Seq<T>> rowPtr(std::size_t i) const {
    const Slot& s = m_->slots.data()[i];
    if (s.use_count() != 0) return s;
    return std::shared_ptr<detail::Seq<T>>(m_, s.get());
  }

  // A row that shares the matrix's own allocation is held without owning it, so that the
  // allocation does not keep itself alive.
  Slot slotFor(Slot r) const {
    if (!r.owner_before(m_) && !m_.owner_before(r)) return Slot(Slot(), r.get());
    return r;
  }

  IOResult writeTo(buffer::Writer& w) const {
    IOResult r = buffer::WriteAsUint64<uint64_t>(w, static_cast<uint64_t>(size()));
    int64_t n = r.n;
    if (r.err) return {n, r.err.Prefix("buffer.WriteAsUint64[int]: ")};
    for (std::size_t i = 0; i < size(); ++i) {
      r = (*this)[i].WriteTo(w);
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
    if (size() > l) m_->slots.resize(static_cast<std::size_t>(l));
    for (std::size_t i = 0; i < l; ++i) {
      if (i == size()) m_->slots.push_back(std::make_shared<detail::Seq<T>>());
      res = (*this)[i].ReadFrom(r);
      n += res.n;
      if (res.err) return {n, detail::wrapTyped<T>("structs.Vector[%s].ReadFrom: ", res.err)};
    }
    return {n, {}};
  }

  std::shared_ptr<Store> m_;
};

// count matrices of rows x cols, zero-filled, in one allocation that they keep alive together:
// the storage of all of them stays while any copy of any of them, or of a row of one, is held.
// Each is a matrix like another (copying shares, CopyNew gives storage of its own).
template <class T>
std::vector<Matrix<T>> NewMatrices(std::size_t count, std::size_t rows, std::size_t cols) {
  using M = Matrix<T>;
  std::vector<M> out;
  if (count == 0) return out;
  out.reserve(count);
  const std::shared_ptr<typename M::Stores> block = detail::MakeWithTail<typename M::Stores>(
      count * M::Stores::Stride(rows, cols), count, rows, cols);
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(M(std::shared_ptr<typename M::Store>(block, block->at(i))));
  return out;
}

}  // namespace dkgvec::structs
