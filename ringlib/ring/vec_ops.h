#pragma once

// Kernels that apply one reduction to every word of a row, eight words per block. The count is
// p1's length, a multiple of 8; every other row holds at least as many words. Each index reads
// all its inputs before writing, so an output row may alias an input row.
//
// After them, the kernels that combine several rows word by word (a matrix row times a vector,
// Horner's rule over coefficient rows, the check of received words): they take raw row pointers
// and a count n that every row holds, and allocate nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ringlib/ring/modular_reduction.h"

namespace dkgvec::ring {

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

// Whether p1[i] = p2[i] mod q for every i, without writing either: every pair is compared, so
// the loop has no branch on data. In: any words, p2 at least as long as p1.
inline bool equalresiduesvec(std::span<const uint64_t> p1, std::span<const uint64_t> p2, uint64_t q,
                             const std::array<uint64_t, 2>& bred) {
  uint64_t diff = 0;
  const uint64_t* a = p1.data();
  const uint64_t* b = p2.data();
  forEachBlock8(p1.size(),
                [&](std::size_t i) { diff |= BRedAdd(a[i], q, bred) ^ BRedAdd(b[i], q, bred); });
  return diff == 0;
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

// c[e] <- c[e] + sum_j m[j][e]*v[j][e]*2^-64 mod q for e < n: the words of the chain of
// mulcoeffsmontgomerythenaddvec over j = 0 .. cols-1. In: q < 2^59, 1 <= cols <= 16, one
// factor of every product m[j][e]*v[j][e] below q and the other below 2^64 (as for MRed), c any
// word. Out: reduced when c < q; for c >= q, the words of the step-by-step chain, which need not
// be.
// With c reduced the chain is exact arithmetic mod q, so the products are summed whole,
// T = sum_j m_j*v_j < cols*q*2^64 < 2^127, and T*2^-64 is taken once: hi(T) + q - hi(lo(T)*
// q^-1*q) is congruent to it and below 17q, so c plus it stays below 2^64 and one BRedAdd
// reduces it. An unreduced c takes the chain's own reductions step by step.
inline void mulcoeffsmontgomerysumthenaddvec(const uint64_t* const* m, const uint64_t* const* v,
                                             std::size_t cols, uint64_t* c, std::size_t n,
                                             uint64_t q, uint64_t mred,
                                             const std::array<uint64_t, 2>& bred) {
  for (std::size_t e = 0; e < n; ++e) {
    uint64_t acc = c[e];
    if (acc < q) {
      u128 t = 0;
      for (std::size_t j = 0; j < cols; ++j) t += mul128(m[j][e], v[j][e]);
      const uint64_t h = hi64(mul128(lo64(t) * mred, q));
      acc = BRedAdd(acc + hi64(t) + q - h, q, bred);
    } else {
      for (std::size_t j = 0; j < cols; ++j) acc = CRed(acc + MRed(m[j][e], v[j][e], q, mred), q);
    }
    c[e] = acc;
  }
}

// Where Horner's rule over reduced words may run unreduced: entry s says whether step s (s = 0
// takes the second-highest coefficient) must reduce the accumulator first, so that acc*x + c
// stays below 2^64 for every acc and c below q. The bound is the same for every word, so the
// schedule is fixed and costs no branch on data. Empty when even one unreduced step could
// overflow. In: 2 <= q < 2^64.
inline std::vector<uint8_t> hornerlazyschedule(std::size_t steps, uint64_t x, uint64_t q) {
  const u128 top = ~uint64_t{0};
  if (static_cast<u128>(q - 1) * x + (q - 1) > top) return {};
  std::vector<uint8_t> reduceBefore(steps, 0);
  u128 bound = q - 1;  // acc <= bound
  for (std::size_t s = 0; s < steps; ++s) {
    if (bound * x + (q - 1) > top) {
      reduceBefore[s] = 1;
      bound = q - 1;
    }
    bound = bound * x + (q - 1);
  }
  return reduceBefore;
}

namespace detail {
// T rows fixed when compiled, so that the steps unroll.
template <std::size_t T>
inline bool hornerlazyvecT(std::span<uint64_t> out, std::span<const std::span<const uint64_t>> rows,
                           uint64_t x, uint64_t q, const std::array<uint64_t, 2>& bred,
                           std::span<const uint8_t> reduceBefore) {
  const std::size_t last = T - 1;
  const std::size_t n = out.size();
  const std::span<const uint64_t>* in = rows.data();
  const uint8_t* reduce = reduceBefore.data();
  uint64_t top = 0;  // the largest word seen
  for (std::size_t e = 0; e < n; ++e) {
    uint64_t acc = in[last][e];
    top = std::max(top, acc);
    for (std::size_t s = 0; s < last; ++s) {
      if (reduce[s]) acc = BRedAdd(acc, q, bred);
      const uint64_t c = in[last - 1 - s][e];
      top = std::max(top, c);
      acc = acc * x + c;
    }
    out[e] = BRedAdd(acc, q, bred);
  }
  return top < q;
}

// The steps of hornerlazyvecT for any number of rows, taken a row at a time over a block of
// words: each word's chain of steps is the same, so are its results. Word by word, every step
// waits for the multiplication before it; row by row, the steps of the block's words are
// independent of each other, and the rows are read one after another. For 63 rows (t = 63)
// this takes about half the time.
inline bool hornerlazyvecrows(std::span<uint64_t> out,
                              std::span<const std::span<const uint64_t>> rows, uint64_t x,
                              uint64_t q, const std::array<uint64_t, 2>& bred,
                              std::span<const uint8_t> reduceBefore) {
  constexpr std::size_t kBlock = 256;
  const std::size_t n = out.size();
  const std::size_t last = rows.size() - 1;
  const std::span<const uint64_t>* in = rows.data();
  const uint8_t* reduce = reduceBefore.data();
  uint64_t top = 0;  // the largest word seen
  uint64_t acc[kBlock];
  for (std::size_t from = 0; from < n; from += kBlock) {
    const std::size_t m = std::min(kBlock, n - from);
    const uint64_t* hi = in[last].data() + from;
    for (std::size_t e = 0; e < m; ++e) {
      acc[e] = hi[e];
      top = std::max(top, hi[e]);
    }
    for (std::size_t s = 0; s < last; ++s) {
      const uint64_t* c = in[last - 1 - s].data() + from;
      if (reduce[s])
        for (std::size_t e = 0; e < m; ++e) acc[e] = BRedAdd(acc[e], q, bred);
      for (std::size_t e = 0; e < m; ++e) {
        top = std::max(top, c[e]);
        acc[e] = acc[e] * x + c[e];
      }
    }
    for (std::size_t e = 0; e < m; ++e) out[from + e] = BRedAdd(acc[e], q, bred);
  }
  return top < q;
}
}  // namespace detail

// out[e] <- sum_k rows[k][e] * x^k mod q for e < out.size(), with only the reductions that
// reduceBefore (hornerlazyschedule(rows.size() - 1, x, q)) names. In: rows non-empty, each of at
// least out.size() words, every word below q for the result to hold. Out: reduced. Returns false
// when some word was not below q, or when reduceBefore is not a schedule for rows.size() - 1 steps
// (the empty one of an x and q that can overflow): out then holds no meaningful words and is to be
// recomputed exactly. Rows of 1 to 8 are unrolled, more are taken row by row.
inline bool hornerlazyvec(std::span<uint64_t> out, std::span<const std::span<const uint64_t>> rows,
                          uint64_t x, uint64_t q, const std::array<uint64_t, 2>& bred,
                          std::span<const uint8_t> reduceBefore) {
  if (reduceBefore.size() + 1 != rows.size()) return false;
  switch (rows.size()) {
    case 1:
      return detail::hornerlazyvecT<1>(out, rows, x, q, bred, reduceBefore);
    case 2:
      return detail::hornerlazyvecT<2>(out, rows, x, q, bred, reduceBefore);
    case 3:
      return detail::hornerlazyvecT<3>(out, rows, x, q, bred, reduceBefore);
    case 4:
      return detail::hornerlazyvecT<4>(out, rows, x, q, bred, reduceBefore);
    case 5:
      return detail::hornerlazyvecT<5>(out, rows, x, q, bred, reduceBefore);
    case 6:
      return detail::hornerlazyvecT<6>(out, rows, x, q, bred, reduceBefore);
    case 7:
      return detail::hornerlazyvecT<7>(out, rows, x, q, bred, reduceBefore);
    case 8:
      return detail::hornerlazyvecT<8>(out, rows, x, q, bred, reduceBefore);
    default:
      return detail::hornerlazyvecrows(out, rows, x, q, bred, reduceBefore);
  }
}

// hornerlazyvec at several points over the same rows: outs[p][e] <- sum_k rows[k][e] * xs[p]^k
// mod q for e < n and every point p, with schedules[p] = hornerlazyschedule(rows.size() - 1,
// xs[p], q), where n is the length of every out (each row holds at least n words). The rows are
// read a block of words at a time and each block serves every point while it is in the
// first-level cache, so that the rows are read from memory once, not once per point; each
// point's words and steps are those of hornerlazyvec. In: rows non-empty. Out: reduced. Returns
// false when some word was not below q, or a schedule does not fit (outs then hold no
// meaningful words).
inline bool hornerlazyvecpoints(std::span<const std::span<uint64_t>> outs,
                                std::span<const std::span<const uint64_t>> rows,
                                std::span<const uint64_t> xs, uint64_t q,
                                const std::array<uint64_t, 2>& bred,
                                std::span<const std::vector<uint8_t>> schedules) {
  // 64 words of 63 rows are 32 KiB.
  constexpr std::size_t kBlock = 64;
  const std::size_t points = xs.size();
  if (rows.empty() || outs.size() != points || schedules.size() != points) return false;
  const std::size_t n = points == 0 ? 0 : outs[0].size();
  for (std::size_t p = 0; p < points; ++p)
    if (schedules[p].size() + 1 != rows.size() || outs[p].size() != n) return false;
  const std::size_t last = rows.size() - 1;
  uint64_t top = 0;  // the largest word seen
  uint64_t acc[kBlock];
  for (std::size_t from = 0; from < n; from += kBlock) {
    const std::size_t m = std::min(kBlock, n - from);
    for (const std::span<const uint64_t> row : rows)
      for (std::size_t e = 0; e < m; ++e) top = std::max(top, row[from + e]);
    for (std::size_t p = 0; p < points; ++p) {
      const uint64_t x = xs[p];
      const uint8_t* reduce = schedules[p].data();
      const uint64_t* hi = rows[last].data() + from;
      for (std::size_t e = 0; e < m; ++e) acc[e] = hi[e];
      for (std::size_t s = 0; s < last; ++s) {
        const uint64_t* c = rows[last - 1 - s].data() + from;
        if (reduce[s])
          for (std::size_t e = 0; e < m; ++e) acc[e] = BRedAdd(acc[e], q, bred);
        for (std::size_t e = 0; e < m; ++e) acc[e] = acc[e] * x + c[e];
      }
      uint64_t* out = outs[p].data() + from;
      for (std::size_t e = 0; e < m; ++e) out[e] = BRedAdd(acc[e], q, bred);
    }
  }
  return top < q;
}

// Whether some word of row is not below q. In: q >= 1. For q <= 2^63, a word w < q has the top
// bit clear in both w and q - 1 - w, a word q <= w < 2^63 makes q - 1 - w wrap to at least
// 2^63, and a word w >= 2^63 has it set itself: subtractions and ORs only, so the loop has no
// branch and vectorises on any x86-64. Larger moduli take the plain compare.
inline bool anynotbelowvec(std::span<const uint64_t> row, uint64_t q) {
  uint64_t top = 0;
  if (q <= (uint64_t{1} << 63)) {
    for (const uint64_t w : row) top |= w | (q - 1 - w);
    return (top >> 63) != 0;
  }
  for (const uint64_t w : row) top |= static_cast<uint64_t>(w >= q);
  return top != 0;
}

}  // namespace dkgvec::ring
