#pragma once

// Kernels that apply one reduction to every word of a row, eight words per block. The count is
// p1's length, a multiple of 8; every other row holds at least as many words. Each index reads
// all its inputs before writing, so an output row may alias an input row.

#include <cstddef>
#include <cstdint>
#include <span>

#include "ringlib/ring/modular_reduction.h"

namespace ring {

// Calls f(i) for i in [0, n): blocks of eight, then a scalar tail when n is not a multiple of 8.
template <class F>
inline void forEachBlock8(std::size_t n, F&& f) {
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8)
    for (std::size_t i = j; i < j + 8; ++i) f(i);
  for (; j < n; ++j) f(j);
}

// p3 = p1 + p2 mod q. In: reduced. Out: reduced.
inline void addvec(std::span<const uint64_t> p1, std::span<const uint64_t> p2,
                   std::span<uint64_t> p3, uint64_t q) {
  const std::size_t n = p1.size();
  const uint64_t* a = p1.data();
  const uint64_t* b = p2.data();
  uint64_t* c = p3.data();
  forEachBlock8(n, [&](std::size_t i) { c[i] = CRed(a[i] + b[i], q); });
}

// p2 = p1 mod q. In: any words. Out: reduced.
inline void reducevec(std::span<const uint64_t> p1, std::span<uint64_t> p2, uint64_t q,
                      const std::array<uint64_t, 2>& bred) {
  const std::size_t n = p1.size();
  const uint64_t* a = p1.data();
  uint64_t* b = p2.data();
  forEachBlock8(n, [&](std::size_t i) { b[i] = BRedAdd(a[i], q, bred); });
}

// p3 = p3 + p1*p2*2^-64 mod q. In: reduced. Out: reduced.
inline void mulcoeffsmontgomerythenaddvec(std::span<const uint64_t> p1,
                                          std::span<const uint64_t> p2, std::span<uint64_t> p3,
                                          uint64_t q, uint64_t mred) {
  const std::size_t n = p1.size();
  const uint64_t* a = p1.data();
  const uint64_t* b = p2.data();
  uint64_t* c = p3.data();
  forEachBlock8(n, [&](std::size_t i) { c[i] = CRed(c[i] + MRed(a[i], b[i], q, mred), q); });
}

// p2 = p1*scalarMont*2^-64 mod q. In: p1*scalarMont < q*2^64. Out: reduced.
inline void mulscalarmontgomeryvec(std::span<const uint64_t> p1, uint64_t scalarMont,
                                   std::span<uint64_t> p2, uint64_t q, uint64_t mred) {
  const std::size_t n = p1.size();
  const uint64_t* a = p1.data();
  uint64_t* b = p2.data();
  forEachBlock8(n, [&](std::size_t i) { b[i] = MRed(a[i], scalarMont, q, mred); });
}

// p2 = p1*2^64 mod q. In: any words. Out: reduced.
inline void mformvec(std::span<const uint64_t> p1, std::span<uint64_t> p2, uint64_t q,
                     const std::array<uint64_t, 2>& bred) {
  const std::size_t n = p1.size();
  const uint64_t* a = p1.data();
  uint64_t* b = p2.data();
  forEachBlock8(n, [&](std::size_t i) { b[i] = MForm(a[i], q, bred); });
}

// p2 = p1*2^-64 mod q. In: any words. Out: reduced.
inline void imformvec(std::span<const uint64_t> p1, std::span<uint64_t> p2, uint64_t q,
                      uint64_t mred) {
  const std::size_t n = p1.size();
  const uint64_t* a = p1.data();
  uint64_t* b = p2.data();
  forEachBlock8(n, [&](std::size_t i) { b[i] = IMForm(a[i], q, mred); });
}

}  // namespace ring
