#include "protocols/utils/coeffs.h"

#include <algorithm>
#include <array>

#include "ringlib/ring/modular_reduction.h"

namespace protocols::utils {

namespace {
// Both operands fit in a word here, so 128-bit products give the exact residues.
uint64_t word(const bignum::Int& x) {
  if (x < 0 || mpz_sizeinbase(x.get_mpz_t(), 2) > 64)
    errors::Panic("coefficient arithmetic: operand does not fit in 64 bits");
  return bignum::Uint64(x);
}

uint64_t modulusWord(const bignum::Int& q) {
  if (q < 2) errors::Panic("coefficient arithmetic: modulus below 2");
  return word(q);
}

// floor(2^128/q) for the last modulus seen: the protocols use one modulus throughout.
const std::array<uint64_t, 2>& bredFor(uint64_t q) {
  thread_local uint64_t cachedQ = 0;
  thread_local std::array<uint64_t, 2> cached{};
  if (q != cachedQ) {
    cached = ring::GenBRedConstant(q);
    cachedQ = q;
  }
  return cached;
}

// x*s mod q, exact for all words. The protocols multiply reduced words by small evaluation
// points, so the product usually fits in one word and one BRedAdd reduces it.
inline uint64_t mulMod(uint64_t x, uint64_t s, uint64_t q, const std::array<uint64_t, 2>& bred) {
  const ring::u128 p = ring::mul128(x, s);
  if (ring::hi64(p) == 0) return ring::BRedAdd(ring::lo64(p), q, bred);
  if (x < q && s < q && q < (uint64_t{1} << 63)) return ring::BRed(x, s, q, bred);
  return static_cast<uint64_t>(p % q);
}

// (x + y) mod q, exact for all words.
inline uint64_t addMod(uint64_t x, uint64_t y, uint64_t q) {
  if (x < q && y < q && q < (uint64_t{1} << 63)) return ring::CRed(x + y, q);
  return static_cast<uint64_t>((static_cast<ring::u128>(x) + y) % q);
}

void mulRow(std::span<uint64_t> row, std::size_t n, uint64_t s, uint64_t q) {
  n = std::min(n, row.size());
  const std::array<uint64_t, 2>& bred = bredFor(q);
  for (std::size_t i = 0; i < n; ++i) row[i] = mulMod(row[i], s, q, bred);
}
}  // namespace

void polyMulScalar(const ring::Ring& r, const ring::Poly& p, const bignum::Int& s,
                   const bignum::Int& q) {
  if (p.Coeffs.empty()) return;
  mulRow(p.At(0), static_cast<std::size_t>(r.N()), word(s), modulusWord(q));
}

void polyAddCoeffwise(const ring::Ring& r, ring::Poly& a, const ring::Poly& b, const bignum::Int& q) {
  const auto n = static_cast<std::size_t>(r.N());
  if (a.Coeffs.empty()) a.Coeffs.PushBack(structs::Vector<uint64_t>(n));
  if (b.Coeffs.empty()) return;
  const uint64_t m = modulusWord(q);
  const std::span<uint64_t> x = a.At(0);
  const std::span<const uint64_t> y = b.At(0);
  const std::size_t k = std::min({n, x.size(), y.size()});
  for (std::size_t i = 0; i < k; ++i)
    x[i] = addMod(x[i], y[i], m);
}

void polyMulScalarNTT(const ring::Ring& r, const ring::Poly& p, const bignum::Int& s,
                      const bignum::Int& q) {
  const uint64_t sw = word(s), qw = modulusWord(q);
  for (std::size_t row = 0; row < p.Coeffs.size(); ++row)
    mulRow(p.At(row), static_cast<std::size_t>(r.N()), sw, qw);
}

PolyVector zeroVector(const ring::Ring& r, std::size_t length) {
  PolyVector v;
  for (std::size_t i = 0; i < length; ++i) v.PushBack(r.NewPoly());
  return v;
}

PolyVector nttCopies(const ring::Ring& r, const PolyVector& v) {
  PolyVector out;
  for (const ring::Poly& p : v) {
    ring::Poly c = p.CopyNew();
    r.NTT(c, c);
    out.PushBack(c);
  }
  return out;
}

namespace {
// True when every listed polynomial has `rows` rows of exactly n reduced words, and
// (q - 1) * (x + 1) < 2^64: then each Horner step acc*x + c fits in one word and a single BRedAdd
// gives exactly what the separate multiply and add would.
bool fusable(const std::vector<PolyVector>& vs, std::size_t length, std::size_t rows,
             std::size_t n, uint64_t x, uint64_t q) {
  if (q < 2 || q >= (uint64_t{1} << 63)) return false;
  if (ring::hi64(ring::mul128(q - 1, x + 1)) != 0 || x == UINT64_MAX) return false;
  for (const PolyVector& v : vs) {
    if (v.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
      if (v[i].Coeffs.size() < rows) return false;
      for (std::size_t j = 0; j < rows; ++j) {
        const structs::Vector<uint64_t>& row = v[i].Coeffs[j];
        if (row.size() != n) return false;
        uint64_t top = 0;
        for (uint64_t w : row) top = std::max(top, w);
        if (top >= q) return false;
      }
    }
  }
  return true;
}

// acc <- acc*x + c mod q over rows 0..rows-1; the first step (first == true) is acc <- c.
void hornerStep(const ring::Poly& acc, const ring::Poly& c, std::size_t rows, uint64_t x,
                uint64_t q, const std::array<uint64_t, 2>& bred, bool first) {
  for (std::size_t j = 0; j < rows; ++j) {
    uint64_t* a = acc.Coeffs[j].data();
    const uint64_t* b = c.Coeffs[j].data();
    const std::size_t n = c.Coeffs[j].size();
    if (first) {
      std::copy_n(b, n, a);
    } else {
      for (std::size_t i = 0; i < n; ++i) a[i] = ring::BRedAdd(a[i] * x + b[i], q, bred);
    }
  }
}
}  // namespace

PolyVector hornerEvalNTT(const ring::Ring& r, const std::vector<PolyVector>& C,
                         const bignum::Int& x, const bignum::Int& q, std::size_t length) {
  PolyVector rt = zeroVector(r, length);
  const auto rows = static_cast<std::size_t>(r.Level() + 1);
  const uint64_t xw = word(x), qw = modulusWord(q);
  // One modulus for every level: the fused step applies when the ring's moduli are q.
  bool oneModulus = true;
  for (std::size_t j = 0; j < rows; ++j) oneModulus &= r.SubRings[j].Modulus == qw;
  if (oneModulus && fusable(C, length, rows, static_cast<std::size_t>(r.N()), xw, qw)) {
    const std::array<uint64_t, 2>& bred = bredFor(qw);
    for (std::size_t k = C.size(); k-- > 0;)
      for (std::size_t l = 0; l < length; ++l)
        hornerStep(rt[l], C[k][l], rows, xw, qw, bred, k + 1 == C.size());
    return rt;
  }
  for (std::size_t k = C.size(); k-- > 0;) {
    for (std::size_t l = 0; l < length; ++l) {
      if (k + 1 < C.size()) polyMulScalarNTT(r, rt[l], x, q);
      r.Add(rt[l], C[k][l], rt[l]);
    }
  }
  return rt;
}

PolyVector hornerEval(const ring::Ring& r, const std::vector<PolyVector>& coeffs,
                      const bignum::Int& x, const bignum::Int& q, std::size_t length) {
  PolyVector result = zeroVector(r, length);
  if (coeffs.empty()) return result;
  const std::size_t last = coeffs.size() - 1;
  const uint64_t xw = word(x), qw = modulusWord(q);
  if (fusable(coeffs, length, 1, static_cast<std::size_t>(r.N()), xw, qw)) {
    const std::array<uint64_t, 2>& bred = bredFor(qw);
    for (std::size_t k = last + 1; k-- > 0;)
      for (std::size_t i = 0; i < length; ++i)
        hornerStep(result[i], coeffs[k][i], 1, xw, qw, bred, k == last);
    return result;
  }
  for (std::size_t k = last + 1; k-- > 0;) {
    for (std::size_t i = 0; i < length; ++i) {
      if (k < last) polyMulScalar(r, result[i], x, q);
      polyAddCoeffwise(r, result[i], coeffs[k][i], q);
    }
  }
  return result;
}

std::optional<std::string> vectorShapeProblem(const ring::Ring& r, const PolyVector& v,
                                              std::size_t length) {
  if (v.size() != length)
    return errors::Sprintf("%zu polynomials, expected %zu", v.size(), length);
  const auto rows = static_cast<std::size_t>(r.Level() + 1);
  const auto n = static_cast<std::size_t>(r.N());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const ring::Poly& p = v[i];
    if (p.Coeffs.size() != rows)
      return errors::Sprintf("polynomial %zu with %zu rows, expected %zu", i, p.Coeffs.size(), rows);
    for (std::size_t j = 0; j < rows; ++j)
      if (p.Coeffs[j].size() != n)
        return errors::Sprintf("polynomial %zu with %zu coefficients in row %zu, expected %zu", i,
                               p.Coeffs[j].size(), j, n);
  }
  return std::nullopt;
}

}  // namespace protocols::utils
