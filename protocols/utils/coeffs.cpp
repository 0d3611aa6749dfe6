/*
 * Does exact arithmetic modulo q on the coefficient words of polynomials, and prepares the zeroed
 * and NTT-form vectors that the matrix products consume. The big-integer entry points first narrow
 * their operands to machine words, which Panics on a bad one, and then work row by row. The
 * checked addition takes q as a word and reports unreduced input through its result instead.
 */
#include "protocols/utils/coeffs.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ringlib/ring/modular_reduction.h"

namespace dkgvec::protocols::utils {

// Both operands fit in a word here, so 128-bit products give the exact residues.
uint64_t coefficientWord(const bignum::Int& x) {
  // The sign is tested apart because mpz_sizeinbase ignores it; zero counts as one bit and passes.
  if (x < 0 || mpz_sizeinbase(x.get_mpz_t(), 2) > 64)
    errors::Panic("coefficient arithmetic: operand does not fit in 64 bits");
  return bignum::Uint64(x);
}

uint64_t modulusWord(const bignum::Int& q) {
  if (q < 2) errors::Panic("coefficient arithmetic: modulus below 2");
  return coefficientWord(q);
}

std::array<uint64_t, 2> barrettConstantFor(const ring::Ring& r, uint64_t q) {
  // Reusing the stored constant matters because this runs on each scalar multiplication; any other
  // q pays for a fresh computation every time.
  if (!r.SubRings.empty() && r.SubRings[0].Modulus == q) return r.SubRings[0].BRedConstant;
  return ring::GenBRedConstant(q);
}

namespace {
void mulRow(std::span<uint64_t> row, std::size_t n, uint64_t s, uint64_t q,
            const std::array<uint64_t, 2>& bred) {
  n = std::min(n, row.size());
  for (std::size_t i = 0; i < n; ++i) row[i] = ring::MulModExact(row[i], s, q, bred);
}
}  // namespace

void polyMulScalar(const ring::Ring& r, ring::Poly& p, const bignum::Int& s, const bignum::Int& q) {
  if (p.Coeffs.empty()) return;
  const uint64_t qw = modulusWord(q);
  mulRow(p.At(0), static_cast<std::size_t>(r.N()), coefficientWord(s), qw,
         barrettConstantFor(r, qw));
}

void polyAddCoeffwise(const ring::Ring& r, ring::Poly& a, const ring::Poly& b,
                      const bignum::Int& q) {
  const auto n = static_cast<std::size_t>(r.N());
  // This comes before the test of b, so a ends up with a first row even when b has none.
  if (a.Coeffs.empty()) a.Coeffs.PushBack(structs::Vector<uint64_t>(n));
  if (b.Coeffs.empty()) return;
  const uint64_t m = modulusWord(q);
  const std::span<uint64_t> x = a.At(0);
  const std::span<const uint64_t> y = b.At(0);
  const std::size_t k = std::min({n, x.size(), y.size()});
  for (std::size_t i = 0; i < k; ++i) x[i] = ring::AddModExact(x[i], y[i], m);
}

void polyMulScalarNTT(const ring::Ring& r, ring::Poly& p, const bignum::Int& s,
                      const bignum::Int& q) {
  const uint64_t sw = coefficientWord(s), qw = modulusWord(q);
  const std::array<uint64_t, 2> bred = barrettConstantFor(r, qw);
  for (std::size_t row = 0; row < p.Coeffs.size(); ++row)
    mulRow(p.At(row), static_cast<std::size_t>(r.N()), sw, qw, bred);
}

// With both words below q < 2^63 the sum stays below 2q and cannot wrap, so one conditional
// subtraction reduces it: for q = 17, 9 + 12 = 21 becomes 4. An incoming 40 would give 49 - 17 =
// 32, still unreduced, hence the flag.
bool polyAddChecked(ring::Poly& sum, const ring::Poly& b, uint64_t q) {
  uint64_t unreduced = 0;  // nonzero once a word of b was not below q
  for (std::size_t row = 0; row < b.Coeffs.size(); ++row) {
    const std::span<uint64_t> s = sum.At(row);
    const std::span<const uint64_t> y = b.At(row);
    for (std::size_t i = 0; i < y.size(); ++i) {
      // The flag is gathered without an early exit, so sum has been changed even when the answer
      // is false.
      unreduced |= static_cast<uint64_t>(y[i] >= q);
      s[i] = ring::CRed(s[i] + y[i], q);
    }
  }
  return unreduced == 0;
}

PolyVector zeroVector(const ring::Ring& r, std::size_t length) {
  return ring::NewPolyVector(r.N(), r.Level(), length);
}

void nttInto(const ring::Ring& r, const PolyVector& v, PolyVector& out) {
  for (std::size_t i = 0; i < v.size(); ++i) r.NTT(v[i], out[i]);
}

void zeroAll(PolyVector& v) {
  for (ring::Poly& p : v) p.Zero();
}

PolyVector nttCopies(const ring::Ring& r, const PolyVector& v) {
  std::vector<ring::Poly> out;
  out.reserve(v.size());
  for (const ring::Poly& p : v) {
    // The transform runs in place on a copy, which leaves v in coefficient form.
    ring::Poly c = p.CopyNew();
    r.NTT(c, c);
    out.push_back(c);
  }
  return PolyVector(std::move(out));
}

}  // namespace dkgvec::protocols::utils
