#pragma once

// Plain reference forms of the vector helpers, for tests only: everything in coefficient form,
// with schoolbook negacyclic products and direct evaluation in 128-bit arithmetic, so that
// none of it shares code with the transforms or the Montgomery and Barrett reductions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocols/utils/utils.h"

namespace dkgvec::protocols::utils::naive {

using Coeffs = std::vector<uint64_t>;
__extension__ typedef unsigned __int128 u128;

inline uint64_t MulMod(uint64_t a, uint64_t b, uint64_t q) {
  return static_cast<uint64_t>(static_cast<u128>(a) * b % q);
}

// a*b in Z_q[X]/(X^n + 1): a wrapped term X^(i+j-n) enters with a minus sign.
inline Coeffs NegacyclicMul(std::span<const uint64_t> a, std::span<const uint64_t> b, uint64_t q) {
  const std::size_t n = a.size();
  Coeffs out(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const uint64_t p = MulMod(a[i] % q, b[j] % q, q);
      const std::size_t k = (i + j) % n;
      out[k] = (i + j < n) ? (out[k] + p) % q : (out[k] + q - p) % q;
    }
  return out;
}

// out[i] = sum_j m[i][j] * v[j] on row 0 of coefficient-form polynomials.
inline std::vector<Coeffs> MatrixVectorMul(const PolyMatrix& m, const PolyVector& v, uint64_t q) {
  std::vector<Coeffs> out;
  for (std::size_t i = 0; i < m.size(); ++i) {
    Coeffs acc(v[0].At(0).size(), 0);
    for (std::size_t j = 0; j < m[i].size(); ++j) {
      const Coeffs p = NegacyclicMul(m[i][j].At(0), v[j].At(0), q);
      for (std::size_t k = 0; k < acc.size(); ++k) acc[k] = (acc[k] + p[k]) % q;
    }
    out.push_back(acc);
  }
  return out;
}

// sum_k coeffs[k] * x^k mod q with the powers of x built up one by one, no Horner step.
inline uint64_t EvalAt(std::span<const uint64_t> coeffs, uint64_t x, uint64_t q) {
  uint64_t sum = 0, power = 1 % q;
  for (const uint64_t c : coeffs) {
    sum = static_cast<uint64_t>((static_cast<u128>(sum) + MulMod(c % q, power, q)) % q);
    power = MulMod(power, x % q, q);
  }
  return sum;
}

// Row 0 of element `element` of sum_k coeffs[k] * x^k mod q, coefficient by coefficient.
inline Coeffs EvalVectorElement(const std::vector<PolyVector>& coeffs, std::size_t element,
                                uint64_t x, uint64_t q) {
  const std::size_t n = coeffs.empty() ? 0 : coeffs[0][element].At(0).size();
  Coeffs out(n);
  for (std::size_t i = 0; i < n; ++i) {
    Coeffs column;
    for (const PolyVector& c : coeffs) column.push_back(c[element].At(0)[i]);
    out[i] = EvalAt(column, x, q);
  }
  return out;
}

// The residue as a signed value in (-q/2, q/2].
inline int64_t Centred(uint64_t residue, uint64_t q) {
  return residue > q / 2 ? -static_cast<int64_t>(q - residue) : static_cast<int64_t>(residue);
}

// The largest 64-bit word congruent to v modulo q.
inline uint64_t TopRepresentative(u128 v, uint64_t q) {
  const u128 r = v % q;
  return static_cast<uint64_t>(r + (u128{~uint64_t{0}} - r) / q * q);
}

// Words at or above q that a sender could write in place of a reduced word w: the largest
// congruent to w, w + q, the largest congruent to w + 2^64 (a lazy sum that wraps past 2^64
// takes it for w), and 2^64 - 1.
struct NonCanonicalWord {
  const char* name;
  uint64_t word;
};
inline std::array<NonCanonicalWord, 4> NonCanonicalWords(uint64_t w, uint64_t q) {
  return {{{"top representative", TopRepresentative(w, q)},
           {"plus q", w + q},
           {"congruent to w + 2^64", TopRepresentative(u128{w} + (u128{1} << 64), q)},
           {"2^64 - 1", ~uint64_t{0}}}};
}

}  // namespace dkgvec::protocols::utils::naive
