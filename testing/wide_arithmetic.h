#pragma once

// Oracles for word arithmetic modulo q: plain 128-bit products and remainders, sharing nothing
// with the Barrett and Montgomery reductions they check.

#include <cstdint>

namespace testutil {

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

// a*2^64 mod q: a in Montgomery form.
inline uint64_t WideMForm(uint64_t a, uint64_t q) {
  return static_cast<uint64_t>((static_cast<u128>(a) << 64) % q);
}

}  // namespace testutil
