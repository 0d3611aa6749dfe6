/*
 * Works on the public matrices one NTT slot at a time, where each slot is a small matrix over Z_q.
 * MinSlotRanks takes the smallest ranks over the slots, and FindSecondOpening solves one linear
 * system per slot and turns the collected slot values back into coefficients. Both read their
 * entries through putSlot, and both use the first modulus of the ring only.
 */
#include "known_answer/negative/second_opening.h"

#include <algorithm>

#include "known_answer/negative/mod_matrix.h"
#include "protocols/utils/coeffs.h"
#include "ringlib/ring/modular_reduction.h"

namespace dkgvec::negative {

namespace pu = protocols::utils;

namespace {
// Column block of slot e of a public matrix held in NTT and Montgomery form, without the
// Montgomery factor: the field elements MatrixVectorMul multiplies by.
void putSlot(const ring::Ring& R, const pu::PolyMatrix& M, std::size_t e, std::size_t firstCol,
             std::size_t col0, std::size_t cols, ModMatrix& out) {
  const ring::SubRing& s = R.SubRings[0];
  for (std::size_t i = 0; i < M.size(); ++i)
    for (std::size_t j = 0; j < cols; ++j)
      out.at(i, firstCol + j) = ring::IMForm(M[i][col0 + j].At(0)[e], s.Modulus, s.MRedConstant);
}
}  // namespace

SlotRanks MinSlotRanks(const ring::Ring& R, const pu::PolyMatrix& A, const pu::PolyMatrix* B) {
  const uint64_t q = R.SubRings[0].Modulus;
  const std::size_t rows = A.size(), cols = A[0].size();
  // Starts from the largest ranks possible for 8x7 and 8x14 blocks, 7, 7 and 8, so each slot can
  // only lower them.
  SlotRanks min{cols, cols, rows};
  for (std::size_t e = 0; e < static_cast<std::size_t>(R.N()); ++e) {
    ModMatrix a(rows, cols);
    putSlot(R, A, e, 0, 0, cols, a);
    min.a = std::min(min.a, Rank(a, q));
    if (B == nullptr) continue;
    ModMatrix b(rows, cols), ab(rows, 2 * cols);
    putSlot(R, *B, e, 0, 0, cols, b);
    putSlot(R, A, e, 0, 0, cols, ab);
    putSlot(R, *B, e, cols, 0, cols, ab);
    min.b = std::min(min.b, Rank(b, q));
    min.ab = std::min(min.ab, Rank(ab, q));
  }
  if (B == nullptr) min.b = min.ab = 0;
  return min;
}

errors::Result<SecondOpening> FindSecondOpening(const ring::Ring& R, const pu::PolyMatrix& A,
                                                const pu::PolyMatrix& B) {
  const uint64_t q = R.SubRings[0].Modulus;
  const std::size_t rows = A.size(), cols = A[0].size();
  // The unknowns are one entry for A's last column and cols entries for B, so the system is square
  // only if rows = cols + 1, as in 8 = 7 + 1.
  if (rows != cols + 1)
    return errors::Error("second opening: needs public matrices of one row more than columns");
  SecondOpening o{pu::zeroVector(R, cols), pu::zeroVector(R, cols)};
  for (std::size_t e = 0; e < static_cast<std::size_t>(R.N()); ++e) {
    ModMatrix m(rows, rows);
    putSlot(R, A, e, 0, cols - 1, 1, m);
    putSlot(R, B, e, 1, 0, cols, m);
    ModMatrix a0(rows, 1);
    putSlot(R, A, e, 0, 0, 1, a0);
    std::vector<uint64_t> rhs(rows);
    // Negation modulo q; zero is kept apart because q - 0 = q would not be reduced.
    for (std::size_t i = 0; i < rows; ++i) rhs[i] = a0.at(i, 0) == 0 ? 0 : q - a0.at(i, 0);
    const auto z = Solve(m, rhs, q);
    if (!z) return errors::Error(errors::Sprintf("second opening: slot %zu is singular", e));
    // A 1 in every slot is the NTT of the constant polynomial 1. In z, entry 0 belongs to A's last
    // column and entries 1 onwards to B, the column order m was filled in.
    o.shareDelta[0].At(0)[e] = 1;
    o.shareDelta[cols - 1].At(0)[e] = (*z)[0];
    for (std::size_t j = 0; j < cols; ++j) o.blindDelta[j].At(0)[e] = (*z)[1 + j];
  }
  for (ring::Poly& p : o.shareDelta) R.INTT(p, p);
  for (ring::Poly& p : o.blindDelta) R.INTT(p, p);
  return o;
}

}  // namespace dkgvec::negative
