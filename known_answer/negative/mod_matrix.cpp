#include "known_answer/negative/mod_matrix.h"

#include <utility>

#include "ringlib/ring/modular_reduction.h"

namespace dkgvec::negative {

namespace {
uint64_t mulMod(uint64_t x, uint64_t y, uint64_t q) {
  return static_cast<uint64_t>(ring::mul128(x, y) % q);
}
uint64_t subMod(uint64_t x, uint64_t y, uint64_t q) { return x >= y ? x - y : x + (q - y); }

// Row echelon form of m, carried along on the extra columns of an augmented matrix; returns
// the pivot columns among the first `pivotCols`.
std::vector<std::size_t> eliminate(ModMatrix& m, std::size_t pivotCols, uint64_t q) {
  std::vector<std::size_t> pivots;
  std::size_t row = 0;
  for (std::size_t col = 0; col < pivotCols && row < m.rows; ++col) {
    std::size_t p = row;
    while (p < m.rows && m.at(p, col) == 0) ++p;
    if (p == m.rows) continue;
    for (std::size_t j = 0; j < m.cols; ++j) std::swap(m.at(row, j), m.at(p, j));
    const uint64_t inv = InvMod(m.at(row, col), q);
    for (std::size_t j = 0; j < m.cols; ++j) m.at(row, j) = mulMod(m.at(row, j), inv, q);
    for (std::size_t i = 0; i < m.rows; ++i) {
      if (i == row || m.at(i, col) == 0) continue;
      const uint64_t f = m.at(i, col);
      for (std::size_t j = 0; j < m.cols; ++j)
        m.at(i, j) = subMod(m.at(i, j), mulMod(f, m.at(row, j), q), q);
    }
    pivots.push_back(col);
    ++row;
  }
  return pivots;
}
}  // namespace

// x^(q-2) by Fermat, q being prime; ModExp needs (x mod q)^2 < q*2^64, which holds.
uint64_t InvMod(uint64_t x, uint64_t q) { return ring::ModExp(x % q, q - 2, q); }

std::size_t Rank(ModMatrix m, uint64_t q) { return eliminate(m, m.cols, q).size(); }

std::optional<std::vector<uint64_t>> Solve(ModMatrix m, std::vector<uint64_t> b, uint64_t q) {
  const std::size_t n = m.rows;
  ModMatrix aug(n, n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) aug.at(i, j) = m.at(i, j);
    aug.at(i, n) = b[i];
  }
  if (eliminate(aug, n, q).size() != n) return std::nullopt;
  std::vector<uint64_t> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = aug.at(i, n);
  return x;
}

}  // namespace dkgvec::negative
