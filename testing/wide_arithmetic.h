#pragma once

// Oracles for word arithmetic modulo q: plain 128-bit products and remainders, sharing nothing
// with the Barrett and Montgomery reductions they check.

#include <cstdint>

namespace dkgvec::testutil {

__extension__ typedef unsigned __int128 u128;

// a*b mod q.
inline uint64_t MulMod(uint64_t a, uint64_t b, uint64_t q) {
  return static_cast<uint64_t>(static_cast<u128>(a) * b % q);
}

// x^e mod q by square-and-multiply on MulMod; 1 mod q for e = 0.
inline uint64_t PowMod(uint64_t x, uint64_t e, uint64_t q) {
  uint64_t r = 1 % q;
  for (x %= q; e != 0; e >>= 1, x = MulMod(x, x, q))
    if (e & 1) r = MulMod(r, x, q);
  return r;
}

// Whether n is prime: Miller-Rabin with the first twelve primes as bases, exact below 3.3e24.
inline bool IsPrime64(uint64_t n) {
  if (n < 2) return false;
  for (uint64_t p : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37})
    if (n % p == 0) return n == p;
  uint64_t d = n - 1;
  int s = 0;
  for (; d % 2 == 0; d /= 2) ++s;
  for (uint64_t a : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
    uint64_t x = PowMod(a, d, n);
    if (x == 1 || x == n - 1) continue;
    bool composite = true;
    for (int i = 1; i < s && composite; ++i) {
      x = MulMod(x, x, n);
      composite = x != n - 1;
    }
    if (composite) return false;
  }
  return true;
}

// a*2^64 mod q: a in Montgomery form.
inline uint64_t WideMForm(uint64_t a, uint64_t q) {
  return static_cast<uint64_t>((static_cast<u128>(a) << 64) % q);
}

}  // namespace dkgvec::testutil
