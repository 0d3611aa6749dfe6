#pragma once

// The storage behind Vector and Matrix handles. A Seq is the sequence that every handle of one
// Vector shares; its elements sit in memory handed to it, part of an allocation made for
// several sequences at once (the rows of a polynomial, of several polynomials), until it grows
// past that memory and moves into a std::vector of its own. MakeWithTail puts such memory in
// the same allocation as a shared_ptr's control block, so that a whole polynomial is one
// allocation.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace dkgvec::structs::detail {

// Every part of a block starts at a multiple of this, the alignment operator new gives.
inline constexpr std::size_t kBlockAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

constexpr std::size_t RoundUp(std::size_t n) {
  return (n + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
}

template <class T>
class Seq {
  static_assert(alignof(T) <= kBlockAlign);

 public:
  Seq() = default;
  // n value-initialised elements (zero words) in mem, which has room for cap >= n of them and
  // outlives the sequence.
  Seq(T* mem, std::size_t cap, std::size_t n) : data_(mem), cap_(cap) {
    std::uninitialized_value_construct_n(mem, n);
    size_ = n;
  }
  // n copies of from[0..n) in mem, as above.
  Seq(T* mem, std::size_t cap, std::size_t n, const T* from) : data_(mem), cap_(cap) {
    std::uninitialized_copy_n(from, n, mem);
    size_ = n;
  }
  explicit Seq(std::vector<T> v) : own_(std::move(v)), spilled_(true) { sync(); }
  Seq(const Seq&) = delete;
  Seq& operator=(const Seq&) = delete;
  ~Seq() {
    if (!spilled_) std::destroy_n(data_, size_);
  }

  T* data() const { return data_; }
  std::size_t size() const { return size_; }

  void resize(std::size_t n) {
    if (!spilled_ && n <= cap_) {
      if (n > size_)
        std::uninitialized_value_construct_n(data_ + size_, n - size_);
      else
        std::destroy(data_ + n, data_ + size_);
      size_ = n;
      return;
    }
    spill(n);
    own_.resize(n);
    sync();
  }

  void push_back(T v) {
    if (!spilled_ && size_ < cap_) {
      ::new (static_cast<void*>(data_ + size_)) T(std::move(v));
      ++size_;
      return;
    }
    spill(size_ + 1);
    own_.push_back(std::move(v));
    sync();
  }

 private:
  // Moves the elements out of the handed memory into own_, with room for need of them. The
  // memory stays with its allocation, unused.
  void spill(std::size_t need) {
    if (spilled_) return;
    std::vector<T> v;
    v.reserve(std::max(need, 2 * cap_));
    for (std::size_t i = 0; i < size_; ++i) v.push_back(std::move(data_[i]));
    std::destroy_n(data_, size_);
    own_ = std::move(v);
    spilled_ = true;
    sync();
  }
  void sync() {
    data_ = own_.data();
    size_ = own_.size();
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;  // room in the handed memory
  std::vector<T> own_;   // the elements once spilled_
  bool spilled_ = false;
};

// The start of the bytes that MakeWithTail adds after the head; known once the allocation is
// made, which is before the head is constructed.
struct TailRef {
  std::byte* const* at;
  std::byte* get() const { return *at; }
};

// Allocates, for the control block that holds the head, `extra` bytes more, and records where
// they start.
template <class U>
struct TailAllocator {
  using value_type = U;

  TailAllocator(std::size_t e, std::byte** t) : extra(e), tail(t) {}
  template <class V>
  TailAllocator(const TailAllocator<V>& o) : extra(o.extra), tail(o.tail) {}  // NOLINT

  U* allocate(std::size_t n) {
    static_assert(alignof(U) <= kBlockAlign);
    const std::size_t head = RoundUp(n * sizeof(U));
    auto* p = static_cast<std::byte*>(::operator new(head + extra));
    *tail = p + head;
    return reinterpret_cast<U*>(p);
  }
  void deallocate(U* p, std::size_t) { ::operator delete(static_cast<void*>(p)); }
  template <class V>
  bool operator==(const TailAllocator<V>&) const {
    return true;
  }

  std::size_t extra;
  std::byte** tail;
};

// A Head whose constructor takes a TailRef to `extra` bytes of its own (aligned to
// kBlockAlign), then args, all in one allocation with the control block of the pointer.
template <class Head, class... Args>
std::shared_ptr<Head> MakeWithTail(std::size_t extra, Args&&... args) {
  static_assert(alignof(Head) <= kBlockAlign);
  std::byte* tail = nullptr;
  return std::allocate_shared<Head>(TailAllocator<Head>(extra, &tail), TailRef{&tail},
                                    std::forward<Args>(args)...);
}

// A Seq that is the head of its own allocation, its n elements in the tail.
template <class T>
struct TailSeq : Seq<T> {
  TailSeq(TailRef t, std::size_t n) : Seq<T>(reinterpret_cast<T*>(t.get()), n, n) {}
};

template <class T>
std::shared_ptr<Seq<T>> NewSeq(std::size_t n) {
  if (n == 0) return std::make_shared<Seq<T>>();
  return MakeWithTail<TailSeq<T>>(RoundUp(n * sizeof(T)), n);
}

}  // namespace dkgvec::structs::detail
