#pragma once

// Word arithmetic modulo a prime q < 2^63: Barrett and Montgomery reduction, Montgomery form,
// and exact steps for any words and modulus that fits a word. Reduced means in [0, q), lazy
// means in [0, 2q). The reports depend on these exact ranges.

#include <array>
#include <cstdint>

namespace dkgvec::ring {

__extension__ typedef unsigned __int128 u128;

inline uint64_t hi64(u128 x) { return static_cast<uint64_t>(x >> 64); }
inline uint64_t lo64(u128 x) { return static_cast<uint64_t>(x); }
inline u128 mul128(uint64_t a, uint64_t b) { return static_cast<u128>(a) * b; }

// floor(2^128 / q) as [high word, low word]; the high word equals floor(2^64 / q).
std::array<uint64_t, 2> GenBRedConstant(uint64_t q);

// q^(2^63 - 1) mod 2^64, which is q^-1 mod 2^64 for odd q (63 squarings, not 64).
inline uint64_t GenMRedConstant(uint64_t q) {
  uint64_t acc = 1, x = q;
  for (int i = 0; i < 63; ++i) {
    acc *= x;
    x *= x;
  }
  return acc;
}

// a - q if a >= q, else a. In: a < 2q. Out: reduced.
inline uint64_t CRed(uint64_t a, uint64_t q) {
  const uint64_t r = a - q;
  return a >= q ? r : a;  // a select (cmov), not a branch
}

// a mod q for any word a; only the high constant word is used. Out: reduced.
inline uint64_t BRedAdd(uint64_t a, uint64_t q, const std::array<uint64_t, 2>& bred) {
  const uint64_t s = hi64(mul128(a, bred[0]));  // floor(a/q) or one less
  return CRed(a - s * q, q);
}

// x*y mod q. In: x*y < q*2^64. Out: reduced.
inline uint64_t BRed(uint64_t x, uint64_t y, uint64_t q, const std::array<uint64_t, 2>& bred) {
  const u128 m = mul128(x, y);
  const uint64_t mhi = hi64(m), mlo = lo64(m);
  const uint64_t c0 = bred[0], c1 = bred[1];
  const u128 lc0 = mul128(mlo, c0);
  uint64_t s = mhi * c0 + hi64(lc0);
  const u128 t = static_cast<u128>(lo64(lc0)) + hi64(mul128(mlo, c1));
  s += hi64(t);  // carry, 0 or 1
  const u128 hc1 = mul128(mhi, c1);
  s += hi64(hc1);
  s += hi64(static_cast<u128>(lo64(t)) + lo64(hc1));  // carry, 0 or 1
  // s = floor(m*U/2^128), which is floor(m/q) or one less.
  return CRed(mlo - s * q, q);
}

// A value congruent to x*y*2^-64 mod q. In: x*y < q*2^64. Out: (0, 2q).
inline uint64_t MRedLazy(uint64_t x, uint64_t y, uint64_t q, uint64_t mred) {
  const u128 m = mul128(x, y);
  const uint64_t h = hi64(mul128(lo64(m) * mred, q));  // lo(m) and lo(h*q) agree
  return hi64(m) - h + q;
}

// x*y*2^-64 mod q. In: x*y < q*2^64. Out: reduced.
inline uint64_t MRed(uint64_t x, uint64_t y, uint64_t q, uint64_t mred) {
  const u128 m = mul128(x, y);
  const uint64_t hi = hi64(m);
  const uint64_t h = hi64(mul128(lo64(m) * mred, q));
  // CRed(hi - h + q): hi - h when hi >= h, else hi - h + q; the borrow selects q.
  return hi - h + (q & (0 - static_cast<uint64_t>(hi < h)));
}

// a*2^64 mod q for any word a. Out: reduced.
inline uint64_t MForm(uint64_t a, uint64_t q, const std::array<uint64_t, 2>& bred) {
  const uint64_t s = a * bred[0] + hi64(mul128(a, bred[1]));  // floor(a*2^64/q) or one less
  return CRed(0 - s * q, q);
}

// a*2^-64 mod q for any word a, the same as MRed(a, 1). Out: reduced.
inline uint64_t IMForm(uint64_t a, uint64_t q, uint64_t mred) {
  const uint64_t h = hi64(mul128(a * mred, q));  // h < q
  return (q - h) & (0 - static_cast<uint64_t>(h != 0));
}

// The kernels below are exact for any words and any modulus 2 <= q < 2^64 (the protocols'
// coefficient arithmetic takes what peers send); they reach the fast reductions above only when
// those are exact for the operands at hand.

// x*s mod q. In: any words. Out: reduced. Protocols multiply reduced words by small evaluation
// points, so the product usually fits in one word and one BRedAdd reduces it.
inline uint64_t MulModExact(uint64_t x, uint64_t s, uint64_t q,
                            const std::array<uint64_t, 2>& bred) {
  uint64_t p;
  if (!__builtin_mul_overflow(x, s, &p)) return BRedAdd(p, q, bred);
  if (x < q && s < q && q < (uint64_t{1} << 63)) return BRed(x, s, q, bred);
  return static_cast<uint64_t>(mul128(x, s) % q);
}

// (x + y) mod q. In: any words. Out: reduced.
inline uint64_t AddModExact(uint64_t x, uint64_t y, uint64_t q) {
  if (x < q && y < q && q < (uint64_t{1} << 63)) return CRed(x + y, q);
  return static_cast<uint64_t>((static_cast<u128>(x) + y) % q);
}

// One Horner step in coefficient form: (acc*x + c) mod q, the words MulModExact then AddModExact
// give. In: any words. Out: reduced. The 128-bit sum almost always fits in one word, which one
// BRedAdd reduces.
inline uint64_t MulAddModExact(uint64_t acc, uint64_t x, uint64_t c, uint64_t q,
                               const std::array<uint64_t, 2>& bred) {
  uint64_t p, sum;
  if (!__builtin_mul_overflow(acc, x, &p) && !__builtin_add_overflow(p, c, &sum))
    return BRedAdd(sum, q, bred);
  return static_cast<uint64_t>((mul128(acc, x) + c) % q);
}

// One Horner step as the transform-domain helpers take it: CRed((acc*x mod q) + c), the words of
// a scalar product followed by the ring's Add, which subtracts q at most once. In: any words (a
// sum past 2^64 wraps as it does in Add). Out: reduced when c <= q <= 2^63, else the word Add
// leaves.
inline uint64_t MulModThenAdd(uint64_t acc, uint64_t x, uint64_t c, uint64_t q,
                              const std::array<uint64_t, 2>& bred) {
  return CRed(MulModExact(acc, x, q, bred) + c, q);
}

// x^e mod p, square-and-multiply from the lowest bit. In: x*x < p*2^64. Out: reduced, except
// 1 when e = 0.
uint64_t ModExp(uint64_t x, uint64_t e, uint64_t p);

}  // namespace dkgvec::ring
